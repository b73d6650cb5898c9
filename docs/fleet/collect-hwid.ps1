# Writes this PC's HWID export and report into the share, each named after the PC, beside the record of
# this run (COMPUTER.collect.log, both commands' results). Run it at logon or from a deployment tool, with
# mvhwid.exe and details.txt in the same folder as this script. Nothing here is to be edited: the share and the
# customer's details are in details.txt (Windows PowerShell 5.1 reads a script without a byte-order mark
# in the ANSI code page, so accented letters typed here could arrive garbled). mvhwid writes every file
# itself, in UTF-8: do not redirect its output with > instead, which writes UTF-16 in Windows PowerShell 5.1.
# Windows 7's PowerShell 2.0 sets $PSScriptRoot inside modules only.
$here = Split-Path -Parent $MyInvocation.MyCommand.Path
$mvhwid = Join-Path $here 'mvhwid.exe'
$details = Join-Path $here 'details.txt'
# The export first, starting the run's record (--new-record): details that mvhwid refuses stop the script,
# and the record says why, in the share or, where the share cannot take it, in
# $env:SystemDrive\ProgramData\Morvane\HWID on this PC.
& $mvhwid export --details $details --new-record
if ($LASTEXITCODE -ne 0) { exit $LASTEXITCODE }
& $mvhwid report --details $details
exit $LASTEXITCODE
