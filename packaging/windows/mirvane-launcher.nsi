; The Windows installer of the Mirvane launcher (scripts/windows-installer
; makes it with NSIS). It puts the launcher and the DLLs it loads into the
; game's folder, beside `element`: the folder of a client the player already
; has, or a new folder the player can write to. Never Program Files: the
; launcher replaces itself there when a newer one is published, and updates
; the game in its own folder.
;
; The player's files come first. A file already in the folder that this
; installer did not put there (a client's own zlib1.dll, say) is never
; replaced: the player is told and it stays. What was installed is recorded
; in the folder (uninstall-launcher.lst), and the uninstaller removes exactly
; that: never the game's files, nor the launcher's settings and log. A
; launcher that updated itself to a newer version than this installer's stays.
; Each folder has its own entry under installed programs and its own
; shortcuts, named after the folder when there are several.
;
; makensis /DVERSION=<n> /DSTAGE=<folder with the files> /DOUTFILE=<setup.exe>
;          /DICON=<launcher.ico> /DHEADER_BITMAP=<150x57.bmp> /DSIDE_BITMAP=<164x314.bmp>
;          [/DLAUNCHER_INI=<launcher.ini to install where the folder has none>]
;   STAGE holds launcher.exe and the rest; files.nsh beside this script lists
;   them (written by scripts/windows-installer).

; A 64-bit installer for the 64-bit launcher (it runs where the launcher does).
Target amd64-unicode
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include TextFunc.nsh

!ifndef VERSION | STAGE | OUTFILE | ICON | HEADER_BITMAP | SIDE_BITMAP
  !error "VERSION, STAGE, OUTFILE, ICON, HEADER_BITMAP and SIDE_BITMAP must be given (/D...)"
!endif

Name "Лаунчер Mirvane"
Caption "Установка лаунчера Mirvane"
UninstallCaption "Удаление лаунчера Mirvane"
BrandingText " "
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

; The entries under installed programs: MirvaneLauncher for the first folder,
; MirvaneLauncher-2 and on for more.
!define UNINSTALL_KEYS "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define ENTRY_NAME "MirvaneLauncher"
!define MAX_ENTRIES 50
; What this installer put into the folder, one path (relative to it) a line.
!define RECORD "uninstall-launcher.lst"
!define UNINSTALLER "uninstall-launcher.exe"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BITMAP}"
!define MUI_HEADERIMAGE_UNBITMAP "${HEADER_BITMAP}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${SIDE_BITMAP}"
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "Прервать установку лаунчера Mirvane?"
!define MUI_UNABORTWARNING

Var EntryKey         ; this folder's entry under UNINSTALL_KEYS
Var ShortcutName     ; the name of this folder's shortcuts and Start menu folder
Var Foreign          ; the launcher's files already in the folder that are not ours
Var KeepLauncher     ; 1: the folder's launcher.exe is newer than this one and stays

!ifdef LAUNCHER_INI
  !define MUI_DIRECTORYPAGE_TEXT_TOP "Выберите папку игры: папку уже установленного клиента (в ней есть папка element) или новую папку, куда лаунчер скачает игру. Папка должна быть доступна для записи: лаунчер обновляет игру и себя в ней, поэтому Program Files не подходит. Файлы, которые уже есть в папке, установщик не заменяет."
!else
  !define MUI_DIRECTORYPAGE_TEXT_TOP "Выберите папку установленного клиента игры: в ней есть папка element и файл launcher.ini с адресами серверов обновлений. Папка должна быть доступна для записи: лаунчер обновляет игру и себя в ней, поэтому Program Files не подходит. Файлы, которые уже есть в папке, установщик не заменяет."
!endif
!define MUI_PAGE_HEADER_TEXT "Папка игры"
!define MUI_PAGE_HEADER_SUBTEXT "Лаунчер живёт в папке игры и обновляет её."
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_HEADER_TEXT "Установка лаунчера"
!define MUI_PAGE_HEADER_SUBTEXT "Подождите: лаунчер копируется в папку игры."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Лаунчер установлен"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Файлы, которые уже были в папке, остались как были."
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Лаунчер Mirvane установлен"
!define MUI_FINISHPAGE_TEXT "Лаунчер установлен в папку $INSTDIR. Ярлыки «$ShortcutName» есть на рабочем столе и в меню «Пуск».$\r$\n$\r$\nНажмите «Готово», чтобы закрыть установку."
!define MUI_FINISHPAGE_RUN "$INSTDIR\launcher.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Запустить лаунчер"
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_HEADER_TEXT "Удаление лаунчера Mirvane"
!define MUI_PAGE_HEADER_SUBTEXT "Игра остаётся: удаляется только лаунчер."
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Будут удалены лаунчер Mirvane, файлы, которые поставила его установка, его ярлыки и строка в списке программ. Файлы игры, launcher.ini и launcher.log останутся на месте: игру можно будет снова запускать, установив лаунчер ещё раз."
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "Папка игры:"
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "Удаление лаунчера Mirvane"
!define MUI_PAGE_HEADER_SUBTEXT "Подождите: удаляются файлы лаунчера, файлы игры остаются."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Лаунчер удалён"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Файлы игры остались в папке $INSTDIR."
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Лаунчер Mirvane удалён"
!define MUI_FINISHPAGE_TEXT "Лаунчер удалён из папки $INSTDIR. Файлы игры, launcher.ini и launcher.log остались там.$\r$\n$\r$\nНажмите «Готово», чтобы закрыть это окно."
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "Russian"

; The launcher's files (written by scripts/windows-installer):
; !insertmacro MIRVANE_FILES <macro> calls <macro> FOLDER NAME SOURCE for each.
!include "files.nsh"

; ---------------------------------------------------------------------------
; Functions the installer and the uninstaller share (the uninstaller's carry
; the prefix "un.").

; Whether the line NAME is in the list file FILE: $R0 is 1 or 0.
!macro DEFINE_IS_LISTED PREFIX
Function ${PREFIX}IsListed
  Exch $R1 ; FILE
  Exch
  Exch $R2 ; NAME
  Push $R3
  Push $R4
  StrCpy $R0 0
  ClearErrors
  FileOpen $R3 $R1 r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $R3 $R4
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${TrimNewLines} $R4 $R4
      ${If} $R4 == $R2
        StrCpy $R0 1
        ${Break}
      ${EndIf}
    ${Loop}
    FileClose $R3
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
FunctionEnd
!macroend
!insertmacro DEFINE_IS_LISTED ""
!insertmacro DEFINE_IS_LISTED "un."

; $EntryKey: the entry of $INSTDIR under installed programs, or the first free
; one when the folder has none; $R0 is 1 when another folder has an entry.
!macro DEFINE_FIND_ENTRY PREFIX
Function ${PREFIX}FindEntry
  Push $R1
  Push $R2
  Push $R3
  StrCpy $EntryKey ""
  StrCpy $R3 ""
  StrCpy $R0 0
  ${For} $R1 1 ${MAX_ENTRIES}
    ${If} $R1 == 1
      StrCpy $R2 "${ENTRY_NAME}"
    ${Else}
      StrCpy $R2 "${ENTRY_NAME}-$R1"
    ${EndIf}
    ReadRegStr $R2 HKCU "${UNINSTALL_KEYS}\$R2" "InstallLocation"
    ${If} $R2 == ""
      ${If} $R3 == ""
        StrCpy $R3 $R1
      ${EndIf}
    ${ElseIf} $R2 == $INSTDIR
      ; This folder's own entry, wherever the loop found a free one before.
      StrCpy $R3 $R1
    ${Else}
      StrCpy $R0 1
    ${EndIf}
  ${Next}
  ${If} $R3 == 1
    StrCpy $EntryKey "${ENTRY_NAME}"
  ${ElseIf} $R3 != ""
    StrCpy $EntryKey "${ENTRY_NAME}-$R3"
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
FunctionEnd
!macroend
!insertmacro DEFINE_FIND_ENTRY ""
!insertmacro DEFINE_FIND_ENTRY "un."

; ---------------------------------------------------------------------------
; The installer.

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

; Adds NAME to $Foreign when the folder has a file of that name that this
; installer did not put there.
!macro NOTE_FOREIGN FOLDER NAME SOURCE
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    Push "${NAME}"
    Push "$PLUGINSDIR\old.lst"
    Call IsListed
    ${If} $R0 == 0
      ${If} $Foreign == ""
        StrCpy $Foreign "${NAME}"
      ${Else}
        StrCpy $Foreign "$Foreign, ${NAME}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; Writes one file's name to the list open as $9.
!macro LIST_NAME FOLDER NAME SOURCE
  FileWrite $9 "${NAME}$\r$\n"
!macroend

; $PLUGINSDIR\old.lst: what an earlier install put into the folder, and may
; be replaced. Its record; or, where the installer of an earlier version
; (which kept no record) installed here, that installer's files, which are
; this one's.
Function LoadEarlierRecord
  InitPluginsDir
  Delete "$PLUGINSDIR\old.lst"
  ${If} ${FileExists} "$INSTDIR\${RECORD}"
    CopyFiles /SILENT "$INSTDIR\${RECORD}" "$PLUGINSDIR\old.lst"
    Return
  ${EndIf}
  ReadRegStr $R1 HKCU "${UNINSTALL_KEYS}\${ENTRY_NAME}" "InstallLocation"
  ReadRegStr $R2 HKCU "${UNINSTALL_KEYS}\${ENTRY_NAME}" "ShortcutName"
  ${If} $R1 == $INSTDIR
  ${AndIf} $R2 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    FileOpen $9 "$PLUGINSDIR\old.lst" w
    !insertmacro MIRVANE_FILES LIST_NAME
    FileClose $9
  ${EndIf}
FunctionEnd

Function FindForeignFiles
  Call LoadEarlierRecord
  StrCpy $Foreign ""
  !insertmacro MIRVANE_FILES NOTE_FOREIGN
FunctionEnd

Function DirectoryLeave
  Call FindForeignFiles
  ${If} $Foreign != ""
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "В этой папке уже есть файлы с именами файлов лаунчера, которые поставил не этот установщик:$\r$\n$\r$\n$Foreign$\r$\n$\r$\nУстановщик их не заменит и при удалении не удалит: лаунчер будет работать с ними. Если он с ними не запустится, удалите лаунчер и выберите другую папку.$\r$\n$\r$\nУстановить лаунчер, оставив эти файлы как есть?" IDYES +2
    Abort
  ${EndIf}
!ifndef LAUNCHER_INI
  ${IfNot} ${FileExists} "$INSTDIR\launcher.ini"
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "В этой папке нет файла launcher.ini: без него лаунчер не знает серверов обновлений и сразу закроется со словами «Сервера обновлений не найдены».$\r$\n$\r$\nВыберите папку установленного клиента игры или положите в эту папку launcher.ini, который даёт администрация сервера.$\r$\n$\r$\nУстановить лаунчер сюда всё равно?" IDYES +2
    Abort
  ${EndIf}
!endif
FunctionEnd

; $KeepLauncher: 1 when the folder's launcher.exe (put there by a
; self-update) is newer than this installer's. When an older one, or one of
; unknown version, is replaced, launcher.ini's InstalledLauncherVer no longer
; names the launcher in the folder: it goes back to 0, so the next run takes
; the server's launcher again.
Function CheckInstalledLauncher
  StrCpy $KeepLauncher 0
  ${IfNot} ${FileExists} "$INSTDIR\launcher.exe"
    Return
  ${EndIf}
  ; A launcher.exe that is not ours stays anyway (INSTALL_FILE).
  Push "launcher.exe"
  Push "$PLUGINSDIR\old.lst"
  Call IsListed
  ${If} $R0 == 0
    Return
  ${EndIf}
  ClearErrors
  GetDLLVersion "$INSTDIR\launcher.exe" $R0 $R1
  ${If} ${Errors}
    StrCpy $R2 0
  ${Else}
    IntOp $R2 $R0 >> 16
  ${EndIf}
  ${If} $R2 > ${VERSION}
    StrCpy $KeepLauncher 1
    DetailPrint "В папке уже лаунчер версии $R2, новее этого (${VERSION}): он остаётся."
  ${ElseIf} $R2 != ${VERSION}
  ${AndIf} ${FileExists} "$INSTDIR\launcher.ini"
    ReadINIStr $R3 "$INSTDIR\launcher.ini" "Options" "InstalledLauncherVer"
    ${If} $R3 != ""
    ${AndIf} $R3 != 0
      WriteINIStr "$INSTDIR\launcher.ini" "Options" "InstalledLauncherVer" "0"
      DetailPrint "launcher.ini: InstalledLauncherVer=0, лаунчер обновит себя при следующем запуске."
    ${EndIf}
  ${EndIf}
FunctionEnd

; Installs one of the launcher's files unless the folder holds a file of that
; name that is not ours, and records it.
!macro INSTALL_FILE FOLDER NAME SOURCE
  Push "${NAME}"
  Push "$PLUGINSDIR\old.lst"
  Call IsListed
  ${If} ${FileExists} "$INSTDIR\${NAME}"
  ${AndIf} $R0 == 0
    DetailPrint "Оставлен файл, который поставил не этот установщик: ${NAME}"
  ${Else}
    ${If} "${NAME}" == "launcher.exe"
    ${AndIf} $KeepLauncher == 1
      DetailPrint "Оставлен более новый launcher.exe"
    ${Else}
      SetOutPath "$INSTDIR${FOLDER}"
      File "${SOURCE}"
    ${EndIf}
    FileWrite $9 "${NAME}$\r$\n"
  ${EndIf}
!macroend

Section "Лаунчер"
  ; A silent install takes the folder from /D= without the page's check.
  StrCpy $0 $INSTDIR
  Call IsUnderProgramFiles
  ${If} $0 == 1
    MessageBox MB_ICONSTOP "Лаунчер нельзя установить в Program Files: выберите другую папку." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  CreateDirectory "$INSTDIR"
  Call LoadEarlierRecord
  Call CheckInstalledLauncher

  ClearErrors
  FileOpen $9 "$INSTDIR\${RECORD}" w
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "Нет доступа к папке $INSTDIR: выберите папку, в которую можно записывать." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  !insertmacro MIRVANE_FILES INSTALL_FILE
  ; What an earlier install put here and this one does not ship stays
  ; recorded, so that the uninstaller removes it too.
  ClearErrors
  FileOpen $8 "$PLUGINSDIR\old.lst" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $8 $7
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${TrimNewLines} $7 $7
      ${If} $7 != ""
        FileClose $9
        Push $7
        Push "$INSTDIR\${RECORD}"
        Call IsListed
        FileOpen $9 "$INSTDIR\${RECORD}" a
        FileSeek $9 0 END
        ${If} $R0 == 0
          FileWrite $9 "$7$\r$\n"
        ${EndIf}
      ${EndIf}
    ${Loop}
    FileClose $8
  ${EndIf}
  FileClose $9
  SetOutPath "$INSTDIR"

!ifdef LAUNCHER_INI
  ; The operator's settings, only where the folder has none: a player's own
  ; launcher.ini is never replaced. Not recorded: it is the player's now.
  ${IfNot} ${FileExists} "$INSTDIR\launcher.ini"
    File "/oname=launcher.ini" "${LAUNCHER_INI}"
    DetailPrint "Установлен launcher.ini с серверами обновлений."
  ${EndIf}
!endif

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; One entry and one set of shortcuts per folder; with more than one
  ; folder, the new ones are named after their folder.
  Call FindEntry
  ${If} $EntryKey == ""
    ; Every entry taken by other folders: the last one is shared.
    StrCpy $EntryKey "${ENTRY_NAME}-${MAX_ENTRIES}"
  ${EndIf}
  ReadRegStr $ShortcutName HKCU "${UNINSTALL_KEYS}\$EntryKey" "ShortcutName"
  ${If} $ShortcutName == ""
    ${If} $R0 == 1
      ${GetFileName} "$INSTDIR" $1
      StrCpy $ShortcutName "Mirvane ($1)"
    ${Else}
      StrCpy $ShortcutName "Mirvane"
    ${EndIf}
  ${EndIf}
  CreateShortcut "$DESKTOP\$ShortcutName.lnk" "$INSTDIR\launcher.exe" "" "$INSTDIR\launcher.exe" 0
  CreateDirectory "$SMPROGRAMS\$ShortcutName"
  CreateShortcut "$SMPROGRAMS\$ShortcutName\$ShortcutName.lnk" "$INSTDIR\launcher.exe" "" "$INSTDIR\launcher.exe" 0
  CreateShortcut "$SMPROGRAMS\$ShortcutName\Удалить лаунчер.lnk" "$INSTDIR\${UNINSTALLER}"

  !define ENTRY "${UNINSTALL_KEYS}\$EntryKey"
  WriteRegStr HKCU "Software\Mirvane\Launcher" "GameFolder" "$INSTDIR"
  ${If} $ShortcutName == "Mirvane"
    WriteRegStr HKCU "${ENTRY}" "DisplayName" "Лаунчер Mirvane"
  ${Else}
    WriteRegStr HKCU "${ENTRY}" "DisplayName" "Лаунчер $ShortcutName"
  ${EndIf}
  WriteRegStr HKCU "${ENTRY}" "ShortcutName" "$ShortcutName"
  WriteRegStr HKCU "${ENTRY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${ENTRY}" "Publisher" "Mirvane"
  WriteRegStr HKCU "${ENTRY}" "DisplayIcon" "$INSTDIR\launcher.exe,0"
  WriteRegStr HKCU "${ENTRY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${ENTRY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${ENTRY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${ENTRY}" "NoModify" 1
  WriteRegDWORD HKCU "${ENTRY}" "NoRepair" 1
  !undef ENTRY
SectionEnd

; ---------------------------------------------------------------------------
; The uninstaller.

; Removes what the record names: paths inside the folder only (nothing with
; "..", a drive or a leading separator, whatever the file says), and the
; folders they were in once empty.
; $R0: 1 when the recorded path $R1 could name something outside the folder
; (it holds ".." or a drive's ':', or starts with a separator).
Function un.IsOutsideFolder
  Push $R2
  Push $R3
  Push $R4
  StrCpy $R0 0
  StrCpy $R2 $R1 1
  ${If} $R2 == "\"
  ${OrIf} $R2 == "/"
    StrCpy $R0 1
  ${EndIf}
  StrLen $R3 $R1
  ${For} $R4 0 $R3
    StrCpy $R2 $R1 2 $R4
    ${If} $R2 == ".."
      StrCpy $R0 1
    ${EndIf}
    StrCpy $R2 $R1 1 $R4
    ${If} $R2 == ":"
      StrCpy $R0 1
    ${EndIf}
  ${Next}
  Pop $R4
  Pop $R3
  Pop $R2
FunctionEnd

Function un.RemoveRecorded
  ClearErrors
  FileOpen $8 "$INSTDIR\${RECORD}" r
  ${If} ${Errors}
    DetailPrint "Нет списка установленных файлов (${RECORD}): удалять нечего."
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileRead $8 $7
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${TrimNewLines} $7 $7
    StrCpy $R1 $7
    Call un.IsOutsideFolder
    ${If} $7 == ""
    ${OrIf} $R0 == 1
      ${Continue}
    ${EndIf}
    Delete "$INSTDIR\$7"
    ${GetParent} "$INSTDIR\$7" $6
    ${If} $6 != $INSTDIR
      RMDir "$6"
    ${EndIf}
  ${Loop}
  FileClose $8
FunctionEnd

Section "Uninstall"
  Call un.RemoveRecorded
  Delete "$INSTDIR\${RECORD}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; The folder itself only when nothing is left in it.
  RMDir "$INSTDIR"

  Call un.FindEntry
  ${If} $EntryKey != ""
    ReadRegStr $ShortcutName HKCU "${UNINSTALL_KEYS}\$EntryKey" "ShortcutName"
    ReadRegStr $1 HKCU "${UNINSTALL_KEYS}\$EntryKey" "InstallLocation"
    ${If} $ShortcutName != ""
    ${AndIf} $1 == $INSTDIR
      Delete "$DESKTOP\$ShortcutName.lnk"
      Delete "$SMPROGRAMS\$ShortcutName\$ShortcutName.lnk"
      Delete "$SMPROGRAMS\$ShortcutName\Удалить лаунчер.lnk"
      RMDir "$SMPROGRAMS\$ShortcutName"
    ${EndIf}
    ${If} $1 == $INSTDIR
      DeleteRegKey HKCU "${UNINSTALL_KEYS}\$EntryKey"
    ${EndIf}
  ${EndIf}
  ReadRegStr $1 HKCU "Software\Mirvane\Launcher" "GameFolder"
  ${If} $1 == $INSTDIR
    DeleteRegValue HKCU "Software\Mirvane\Launcher" "GameFolder"
  ${EndIf}
  DeleteRegKey /ifempty HKCU "Software\Mirvane\Launcher"
  DeleteRegKey /ifempty HKCU "Software\Mirvane"
SectionEnd
