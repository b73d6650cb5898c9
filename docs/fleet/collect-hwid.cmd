@echo off
rem Writes this PC's HWID report and export to a share, each named after the PC, for the vendor's
rem licences. Run it at logon or from a deployment tool, with mvhwid.exe in the same folder as this
rem script. Set SHARE and the customer's details below to yours; mvhwid writes both files in UTF-8
rem itself, with a safe replace, so no redirection is needed.
if not defined SHARE set SHARE=\\srv\hwid
"%~dp0mvhwid.exe" report --out "%SHARE%\%COMPUTERNAME%.report.json"
if errorlevel 1 exit /b 1
"%~dp0mvhwid.exe" export --out "%SHARE%\%COMPUTERNAME%.mvhwid" --product "Tarnix J2534 PassThru" --name "Werkstatt Nord" --email it@example.com --phone "+49 30 1234"
if errorlevel 1 exit /b 1
