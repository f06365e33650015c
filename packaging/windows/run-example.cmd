@echo off
rem Averages the example run into example\RUN1.TAV and shows that file.
setlocal
cd /d "%~dp0"
if exist example\RUN1.TAV del example\RUN1.TAV
rem Blank answers at the three prompts: the names come from the command line.
traverse-average.exe example\RUN1.DT1 example\RUN1.DT2 example\RUN1.TAV < example\blank-answers.txt
if errorlevel 1 exit /b 1
echo.
echo --- example\RUN1.TAV ---
type example\RUN1.TAV
