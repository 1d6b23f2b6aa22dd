; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer, in Russian and English by the system's language: the licence, both programs
; and what they need into Program Files, a Start-menu entry "Glyphary", a desktop shortcut and an
; "Open with" entry for executables as options, and an uninstaller that takes all of it away again.
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DSTAGE=<folder of the zip's contents>
;            -DFILES=<list made by nsis-files.sh> -DICON=<glyphary.ico> -DOUTFILE=<setup.exe> glyphary.nsi
; Options on the command line: /S installs silently; /OPENWITH adds the "Open with" entry there too.
; An upgrade replaces every file of the older install or none: while a program of the install folder
; runs, the installer asks to close it and, silent, exits with 2 and changes nothing.
; A 64-bit installer: it runs where the programs run, wine64 without its 32-bit half included.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
; A file that cannot be written stops the installation instead of being skipped.
AllowSkipFiles off

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include "${FILES}"

Name "Glyphary ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Glyphary"
InstallDirRegKey HKLM "Software\Glyphary" "InstallDir"
BrandingText "Glyphary ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Glyphary"
; "Open with" for executables: the program as an application that opens .exe files, and a ProgID
; listed among the extension's others; the extension's own handler is never changed.
!define APPLICATION_KEY "Software\Classes\Applications\glyphary.exe"
!define PROGID "Glyphary.GameExecutable"
!define PROGID_KEY "Software\Classes\${PROGID}"
!define OPENWITH_KEY "Software\Classes\.exe\OpenWithProgids"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\glyphary.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunGlyphary)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; Without a language dialog the installer takes the user's interface language if it is one of these,
; English otherwise; the uninstaller does the same.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

LangString RunGlyphary ${LANG_ENGLISH} "Run Glyphary"
LangString RunGlyphary ${LANG_RUSSIAN} "Запустить Glyphary"
LangString SectionPrograms ${LANG_ENGLISH} "Glyphary and glyphary-cli"
LangString SectionPrograms ${LANG_RUSSIAN} "Glyphary и glyphary-cli"
LangString SectionDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString SectionDesktop ${LANG_RUSSIAN} "Ярлык на рабочем столе"
LangString SectionOpenWith ${LANG_ENGLISH} '"Open with Glyphary" for .exe files'
LangString SectionOpenWith ${LANG_RUSSIAN} "«Открыть с помощью Glyphary» для файлов .exe"
LangString DescribePrograms ${LANG_ENGLISH} "The editor window, the command-line program and the libraries they need."
LangString DescribePrograms ${LANG_RUSSIAN} "Окно редактора, программа командной строки и нужные им библиотеки."
LangString DescribeDesktop ${LANG_ENGLISH} "A Glyphary shortcut on the desktop."
LangString DescribeDesktop ${LANG_RUSSIAN} "Ярлык Glyphary на рабочем столе."
LangString DescribeOpenWith ${LANG_ENGLISH} "Glyphary in the Open with list of executables such as A.EXE; the way they open by default stays as it is."
LangString DescribeOpenWith ${LANG_RUSSIAN} "Glyphary в списке «Открыть с помощью» исполняемых файлов, таких как A.EXE; как они открываются по умолчанию, не меняется."
LangString FileInUse ${LANG_ENGLISH} "Glyphary is running from $INSTDIR: $R9 is in use.$\r$\n$\r$\nClose Glyphary and glyphary-cli, then choose Retry. Cancel leaves the installed version as it is."
LangString FileInUse ${LANG_RUSSIAN} "Glyphary запущен из папки $INSTDIR: файл $R9 занят.$\r$\n$\r$\nЗакройте Glyphary и glyphary-cli и нажмите «Повторить». «Отмена» оставит установленную версию как есть."
LangString UninstallInUse ${LANG_ENGLISH} "Glyphary is running from $INSTDIR: $R9 is in use.$\r$\n$\r$\nClose Glyphary and glyphary-cli, then choose Retry. Cancel leaves Glyphary installed."
LangString UninstallInUse ${LANG_RUSSIAN} "Glyphary запущен из папки $INSTDIR: файл $R9 занят.$\r$\n$\r$\nЗакройте Glyphary и glyphary-cli и нажмите «Повторить». «Отмена» оставит Glyphary установленным."

; A file of the install folder that cannot be opened for writing is held by a running program (a
; running .exe and the DLLs it has loaded are, on Windows). $R9 names the first such file, or is empty.
!macro GLYPHARY_CHECK_FILE NAME
  ${If} $R9 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${NAME}"
    ClearErrors
    FileOpen $R8 "$INSTDIR\${NAME}" a
    ${If} ${Errors}
      StrCpy $R9 "${NAME}"
    ${Else}
      FileClose $R8
    ${EndIf}
  ${EndIf}
!macroend
; Asks until every file can be replaced; cancelled (silent: at once), the installer or uninstaller
; stops before it has changed anything.
!macro GLYPHARY_WAIT_FOR_FILES PREFIX MESSAGE
Function ${PREFIX}WaitForFiles
  again:
  StrCpy $R9 ""
  !insertmacro GLYPHARY_CHECK_FILES
  ; The installer rewrites the uninstaller; the uninstaller may be running from its own file.
  !if "${PREFIX}" == ""
    !insertmacro GLYPHARY_CHECK_FILE "uninstall.exe"
  !endif
  StrCmp $R9 "" 0 +2
  Return
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(${MESSAGE})" /SD IDCANCEL IDRETRY again
  Abort "$(${MESSAGE})"
FunctionEnd
!macroend
!insertmacro GLYPHARY_WAIT_FOR_FILES "" FileInUse
!insertmacro GLYPHARY_WAIT_FOR_FILES "un." UninstallInUse

Section "$(SectionPrograms)" SectionPrograms
  SectionIn RO
  SetRegView 64
  SetShellVarContext all
  Call WaitForFiles
  !insertmacro GLYPHARY_INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Glyphary.lnk" "$INSTDIR\glyphary.exe"
  WriteRegStr HKLM "Software\Glyphary" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Glyphary"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Glyphary developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://glyphary.example.org/"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\glyphary.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size the list of programs shows, in KiB, as installed.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "$(SectionDesktop)" SectionDesktop
  SetShellVarContext all
  CreateShortCut "$DESKTOP\Glyphary.lnk" "$INSTDIR\glyphary.exe"
SectionEnd

Section /o "$(SectionOpenWith)" SectionOpenWith
  SetRegView 64
  WriteRegStr HKLM "${APPLICATION_KEY}" "FriendlyAppName" "Glyphary"
  WriteRegStr HKLM "${APPLICATION_KEY}\SupportedTypes" ".exe" ""
  WriteRegStr HKLM "${APPLICATION_KEY}\DefaultIcon" "" '"$INSTDIR\glyphary.exe",0'
  WriteRegStr HKLM "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\glyphary.exe" "%1"'
  WriteRegStr HKLM "${PROGID_KEY}" "" "Glyphary"
  WriteRegStr HKLM "${PROGID_KEY}" "FriendlyTypeName" "Glyphary"
  WriteRegStr HKLM "${PROGID_KEY}\DefaultIcon" "" '"$INSTDIR\glyphary.exe",0'
  WriteRegStr HKLM "${PROGID_KEY}\shell\open\command" "" '"$INSTDIR\glyphary.exe" "%1"'
  WriteRegStr HKLM "${OPENWITH_KEY}" "${PROGID}" ""
SectionEnd

; The options of the command line, after the sections they select.
Function .onInit
  SetRegView 64
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/OPENWITH" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionOpenWith} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPrograms} "$(DescribePrograms)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionDesktop} "$(DescribeDesktop)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionOpenWith} "$(DescribeOpenWith)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Call un.WaitForFiles
  Delete "$SMPROGRAMS\Glyphary.lnk"
  Delete "$DESKTOP\Glyphary.lnk"
  ; Only what the installer put there: the game files the user keeps elsewhere are never touched.
  !insertmacro GLYPHARY_DELETE_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${APPLICATION_KEY}"
  DeleteRegKey HKLM "${PROGID_KEY}"
  DeleteRegValue HKLM "${OPENWITH_KEY}" "${PROGID}"
  DeleteRegKey /ifempty HKLM "${OPENWITH_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Glyphary"
SectionEnd
