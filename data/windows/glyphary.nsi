; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer: both programs and what they need into Program Files, a Start-menu entry
; "Glyphary", and an uninstaller that takes all of it away again.
; makensis -DVERSION=1.0.0 -DSTAGE=<folder of the zip's contents> -DOUTFILE=<setup.exe> glyphary.nsi
; A 64-bit installer: it runs where the programs run, wine64 without its 32-bit half included.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

Name "Glyphary ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Glyphary"
InstallDirRegKey HKLM "Software\Glyphary" "InstallDir"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Glyphary"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Glyphary"
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Glyphary.lnk" "$INSTDIR\glyphary.exe"
  WriteRegStr HKLM "Software\Glyphary" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Glyphary"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\glyphary.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\Glyphary.lnk"
  ; Only what the installer put there: the game files the user keeps elsewhere are never touched.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\translations"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Glyphary"
SectionEnd
