# Writes this PC's HWID export and report to a share, each named after the PC, for the vendor's
# licences. Run it at logon or from a deployment tool, with mvhwid.exe and details.txt in the same
# folder as this script. Set the customer's details in details.txt, never here: Windows PowerShell 5.1
# reads a script without a byte-order mark in the ANSI code page, so accented letters typed here could
# arrive garbled. mvhwid writes both files itself, in UTF-8: do not redirect its output with > instead,
# which writes UTF-16 in Windows PowerShell 5.1 (mvhwid-check reads that too, but other tools may not).
param([string]$Share = '\\srv\hwid')
# Windows 7's PowerShell 2.0 sets $PSScriptRoot inside modules only.
$here = Split-Path -Parent $MyInvocation.MyCommand.Path
$mvhwid = Join-Path $here 'mvhwid.exe'
# The export first: details that mvhwid refuses stop the script before anything reaches the share.
& $mvhwid export --out (Join-Path $Share "$env:COMPUTERNAME.mvhwid") --details (Join-Path $here 'details.txt')
if ($LASTEXITCODE -ne 0) { exit $LASTEXITCODE }
& $mvhwid report --out (Join-Path $Share "$env:COMPUTERNAME.report.json")
exit $LASTEXITCODE
