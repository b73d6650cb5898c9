# Writes this PC's HWID export and report into the share, each named after the PC, beside a record of
# the run (COMPUTER.collect.log). Run it at logon or from a deployment tool, with mvhwid.exe and
# details.txt in the same folder as this script. Nothing here is to be edited: the share and the
# customer's details are in details.txt (Windows PowerShell 5.1 reads a script without a byte-order mark
# in the ANSI code page, so accented letters typed here could arrive garbled). mvhwid writes every file
# itself, in UTF-8: do not redirect its output with > instead, which writes UTF-16 in Windows PowerShell 5.1.
# Windows 7's PowerShell 2.0 sets $PSScriptRoot inside modules only.
$here = Split-Path -Parent $MyInvocation.MyCommand.Path
$mvhwid = Join-Path $here 'mvhwid.exe'
$details = Join-Path $here 'details.txt'
# The export first: details that mvhwid refuses stop the script; the record in the share says why.
& $mvhwid export --details $details
if ($LASTEXITCODE -ne 0) { exit $LASTEXITCODE }
& $mvhwid report --details $details
exit $LASTEXITCODE
