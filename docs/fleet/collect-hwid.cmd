@echo off
rem Writes this PC's HWID export and report into the share, each named after the PC, beside a record of
rem the run (COMPUTER.collect.log). Run it at logon or from a deployment tool, with mvhwid.exe and
rem details.txt in the same folder as this script. Nothing here is to be edited: the share and the
rem customer's details are in details.txt, which mvhwid reads in UTF-8 (cmd would read this file in the
rem console's code page, and cannot carry accented letters or '&' in a variable).
rem The export first: details that mvhwid refuses stop the script; the record in the share says why.
"%~dp0mvhwid.exe" export --details "%~dp0details.txt"
if errorlevel 1 exit /b 1
"%~dp0mvhwid.exe" report --details "%~dp0details.txt"
if errorlevel 1 exit /b 1
