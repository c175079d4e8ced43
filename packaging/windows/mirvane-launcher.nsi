; The Windows installer of the Mirvane launcher (scripts/windows-installer
; makes it with NSIS). It puts the launcher and the DLLs it loads into the
; game's folder, beside `element`: the folder of a client the player already
; has, or a new folder the player can write to. Never Program Files: the
; launcher replaces itself there when a newer one is published, and updates
; the game in its own folder. The uninstaller removes what the installer put
; there and nothing else: never the game's files, nor the launcher's settings
; and log.
;
; makensis /DVERSION=<n> /DSTAGE=<folder with the files> /DOUTFILE=<setup.exe>
;   STAGE holds launcher.exe and the rest; files.nsh and unfiles.nsh beside
;   this script list them (written by scripts/windows-installer).

; A 64-bit installer for the 64-bit launcher (it runs where the launcher does).
Target amd64-unicode
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be given (/D...)"
!endif

Name "Mirvane"
OutFile "${OUTFILE}"
; The player's own folders and shortcuts: no administrator needed.
RequestExecutionLevel user
InstallDir "C:\Games\Mirvane"
InstallDirRegKey HKCU "Software\Mirvane\Launcher" "GameFolder"
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "Лаунчер Mirvane"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка лаунчера Mirvane"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Mirvane"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MirvaneLauncher"

!define MUI_ABORTWARNING
!define MUI_DIRECTORYPAGE_TEXT_TOP "Выберите папку игры: папку уже установленного клиента (в ней есть папка element) или новую папку, куда лаунчер скачает игру. Папка должна быть доступна для записи: лаунчер обновляет игру и себя в ней, поэтому Program Files не подходит."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\launcher.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Запустить лаунчер"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; Whether $0 lies inside one of the Program Files folders.
Function IsUnderProgramFiles
  Push $1
  Push $2
  StrCpy $2 0
  ${ForEach} $1 0 2 + 1
    ${If} $1 == 0
      StrCpy $R9 $PROGRAMFILES32
    ${ElseIf} $1 == 1
      StrCpy $R9 $PROGRAMFILES64
    ${Else}
      ReadEnvStr $R9 "ProgramW6432"
    ${EndIf}
    ${If} $R9 != ""
      StrLen $R8 $R9
      StrCpy $R7 $0 $R8
      ${If} $R7 == $R9
        StrCpy $2 1
      ${EndIf}
    ${EndIf}
  ${Next}
  StrCpy $0 $2
  Pop $2
  Pop $1
FunctionEnd

Function .onVerifyInstDir
  Push $0
  StrCpy $0 $INSTDIR
  Call IsUnderProgramFiles
  ${If} $0 == 1
    Pop $0
    Abort
  ${EndIf}
  Pop $0
FunctionEnd

Section "Лаунчер"
  ; A silent install takes the folder from /D= without the page's check.
  StrCpy $0 $INSTDIR
  Call IsUnderProgramFiles
  ${If} $0 == 1
    MessageBox MB_ICONSTOP "Лаунчер нельзя установить в Program Files: выберите другую папку." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  SetOutPath "$INSTDIR"
  !include "files.nsh"
  WriteUninstaller "$INSTDIR\uninstall-launcher.exe"

  CreateShortcut "$DESKTOP\Mirvane.lnk" "$INSTDIR\launcher.exe" "" "$INSTDIR\launcher.exe" 0
  CreateDirectory "$SMPROGRAMS\Mirvane"
  CreateShortcut "$SMPROGRAMS\Mirvane\Mirvane.lnk" "$INSTDIR\launcher.exe" "" "$INSTDIR\launcher.exe" 0
  CreateShortcut "$SMPROGRAMS\Mirvane\Удалить лаунчер Mirvane.lnk" "$INSTDIR\uninstall-launcher.exe"

  WriteRegStr HKCU "Software\Mirvane\Launcher" "GameFolder" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Лаунчер Mirvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Mirvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\launcher.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall-launcher.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall-launcher.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !include "unfiles.nsh"
  Delete "$INSTDIR\uninstall-launcher.exe"
  ; Only folders the installer made, and only when nothing else is left in them.
  RMDir "$INSTDIR\platforms"
  RMDir "$INSTDIR\styles"
  RMDir "$INSTDIR\tls"
  RMDir "$INSTDIR\imageformats"
  RMDir "$INSTDIR"
  Delete "$DESKTOP\Mirvane.lnk"
  Delete "$SMPROGRAMS\Mirvane\Mirvane.lnk"
  Delete "$SMPROGRAMS\Mirvane\Удалить лаунчер Mirvane.lnk"
  RMDir "$SMPROGRAMS\Mirvane"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Mirvane\Launcher"
  DeleteRegKey /ifempty HKCU "Software\Mirvane"
SectionEnd
