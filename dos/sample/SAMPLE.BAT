@ECHO OFF
REM The sample board: two nodes whose CONFIG.SL2 files are in NODE1 and
REM NODE2, with the board's data in DATA (DataPath ..\DATA\). Run it in
REM this directory, with STAMPIN, STAMPOUT and STAMPREP on the PATH.
REM STAMPREP runs in NODE1, whose CONFIG.SL2 gives the board's date order.
IF NOT EXIST NODE1\CONFIG.SL2 GOTO WHERE
IF NOT EXIST DATA\USER.SL2 GOTO WHERE
ECHO ---- Node 1: Test User logs on
CD NODE1
STAMPIN
IF ERRORLEVEL 1 GOTO NODEFAIL
IF NOT EXIST ACTIVITY.LOG GOTO NOPATH
CD ..
ECHO ---- Node 2: Jane Caller logs on
CD NODE2
STAMPIN
IF ERRORLEVEL 1 GOTO NODEFAIL
CD ..
ECHO ---- Both callers are on line (the bulletin of the last callers):
CD NODE1
STAMPREP ACTIVITY.LOG ..\NODE2\ACTIVITY.LOG
IF ERRORLEVEL 1 GOTO REPFAIL
CD ..
ECHO ---- Node 2: Jane Caller logs off
CD NODE2
STAMPOUT
IF ERRORLEVEL 1 GOTO NODEFAIL
CD ..
ECHO ---- Node 1: Test User logs off
CD NODE1
STAMPOUT
IF ERRORLEVEL 1 GOTO NODEFAIL
CD ..
ECHO ---- NODE1\ACTIVITY.LOG
TYPE NODE1\ACTIVITY.LOG
ECHO ---- NODE2\ACTIVITY.LOG
TYPE NODE2\ACTIVITY.LOG
ECHO ---- The bulletin of the last callers:
CD NODE1
STAMPREP ACTIVITY.LOG ..\NODE2\ACTIVITY.LOG
IF ERRORLEVEL 1 GOTO REPFAIL
CD ..
ECHO ---- The callers' user records say that they logged on at 0:00;
ECHO ---- STAMPOUT wrote the time it ran, so their minutes count from
ECHO ---- midnight. Each run of SAMPLE adds two calls.
GOTO END
:NODEFAIL
CD ..
ECHO ---- SAMPLE stopped: the program above ended with an error.
GOTO END
:NOPATH
CD ..
ECHO ---- SAMPLE stopped: STAMPIN did not run. Is its directory on the PATH?
GOTO END
:REPFAIL
CD ..
ECHO ---- SAMPLE stopped: STAMPREP ended with an error.
GOTO END
:WHERE
ECHO ---- Run SAMPLE in the directory SAMPLE of the unpacked archive.
:END
