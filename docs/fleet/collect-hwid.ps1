# Writes this PC's HWID report and export to a share, each named after the PC, for the vendor's
# licences. Run it at logon or from a deployment tool, with mvhwid.exe in the same folder as this
# script. mvhwid writes both files itself, in UTF-8: do not redirect its output with > instead, which
# writes UTF-16 in Windows PowerShell 5.1 (mvhwid-check reads that too, but other tools may not).
param([string]$Share = '\\srv\hwid')
$mvhwid = Join-Path $PSScriptRoot 'mvhwid.exe'
& $mvhwid report --out (Join-Path $Share "$env:COMPUTERNAME.report.json")
if ($LASTEXITCODE -ne 0) { exit $LASTEXITCODE }
& $mvhwid export --out (Join-Path $Share "$env:COMPUTERNAME.mvhwid") --product 'Tarnix J2534 PassThru' `
  --name 'Werkstatt Nord' --email 'it@example.com' --phone '+49 30 1234'
exit $LASTEXITCODE
