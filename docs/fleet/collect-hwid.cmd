@echo off
rem Writes this PC's HWID export and report to a share, each named after the PC, for the vendor's
rem licences. Run it at logon or from a deployment tool, with mvhwid.exe and details.txt in the same
rem folder as this script. Set SHARE below, and the customer's details in details.txt, never here:
rem cmd reads this file in the console's code page, so accented letters typed here arrive garbled.
rem mvhwid writes both files in UTF-8 itself, with a safe replace, so no redirection is needed.
if not defined SHARE set SHARE=\\srv\hwid
rem The export first: details that mvhwid refuses stop the script before anything reaches the share.
"%~dp0mvhwid.exe" export --out "%SHARE%\%COMPUTERNAME%.mvhwid" --details "%~dp0details.txt"
if errorlevel 1 exit /b 1
"%~dp0mvhwid.exe" report --out "%SHARE%\%COMPUTERNAME%.report.json"
if errorlevel 1 exit /b 1
