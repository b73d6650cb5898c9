@echo off
rem Writes this PC's HWID export and report into the share, each named after the PC, beside the record of
rem this run (COMPUTER.collect.log, both commands' results). Run it at logon or from a deployment tool, with
rem mvhwid.exe and details.txt in the same folder as this script. Nothing here is to be edited: the share and
rem the customer's details are in details.txt, which mvhwid reads in UTF-8 (cmd would read this file in the
rem console's code page, and cannot carry accented letters or '&' in a variable).
rem The export first, starting the run's record (--new-record): details that mvhwid refuses stop the script,
rem and the record says why, in the share or, where the share cannot take it, in
rem %SystemDrive%\ProgramData\Morvane\HWID on this PC.
"%~dp0mvhwid.exe" export --details "%~dp0details.txt" --new-record
if errorlevel 1 exit /b 1
"%~dp0mvhwid.exe" report --details "%~dp0details.txt"
if errorlevel 1 exit /b 1
