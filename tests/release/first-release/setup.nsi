; The setup program as the first release shipped it, kept unchanged but for
; these lines so that the tests can update an install it made.
;
; The setup program of Tarsel Oduvan: a per-user install in Vietnamese, with
; no administrator rights, Start-menu and desktop shortcuts, an entry in
; Windows' list of installed apps, and an uninstaller that removes exactly
; what was installed. scripts/release.sh builds it:
;
;   makensis -INPUTCHARSET UTF8 -DLAUNCHER=<Tarsel-PC.exe> -DICON=<.ico>
;            -DOUTFILE=<setup.exe> [-DSERVER_FILE=<server.txt>]
;            [-DSIGN=<command that signs the file named after it>] setup.nsi

Unicode true
Target amd64-unicode
; Per user: Windows neither asks for nor grants administrator rights.
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma
; Files get the time they are installed, not the build's: repeatable bytes.
SetDateSave off

!define PRODUCT "Tarsel Oduvan"
!define VERSION "1.0.0.0"
!define EXE "Tarsel-PC.exe"
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarselOduvan"

!ifdef SIGN
  ; Both the setup program and the uninstaller it carries are signed.
  !finalize '${SIGN} "%1"' = 0
  !uninstfinalize '${SIGN} "%1"' = 0
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An update goes where the last install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

!include MUI2.nsh
!include FileFunc.nsh
!include Sections.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Chơi ${PRODUCT} ngay"
!define MUI_FINISHPAGE_RUN_FUNCTION startGame

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Vietnamese"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "FileDescription" "Cài đặt ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "LegalCopyright" "${PRODUCT}"

Section "${PRODUCT}" SectionGame
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${LAUNCHER}"
!ifdef SERVER_FILE
  Call installServerFile
!endif
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ; SetOutPath above makes the install folder the shortcut's working folder.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "DesktopShortcut" 0
SectionEnd

Section "Lối tắt trên màn hình nền" SectionDesktop
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "DesktopShortcut" 1
SectionEnd

!ifdef SERVER_FILE
; server.txt is the publisher's address, which a player (or an internet
; café) may change to play elsewhere. An update replaces it only while it is
; as the last setup wrote it, told by its modification time: an address the
; player chose stays, and so does a server.txt that setup did not write.
Function installServerFile
  IfFileExists "$INSTDIR\server.txt" 0 write
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "ServerFileTime"
  GetFileTime "$INSTDIR\server.txt" $1 $2
  StrCmp $0 "$1 $2" write
  Return
write:
  File "/oname=server.txt" "${SERVER_FILE}"
  GetFileTime "$INSTDIR\server.txt" $1 $2
  WriteRegStr HKCU "${UNINSTALL_KEY}" "ServerFileTime" "$1 $2"
FunctionEnd
!endif

Function .onInit
  ; An update keeps the player's choice about the desktop shortcut.
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "DesktopShortcut"
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $1 "" done
  StrCmp $0 1 done
  !insertmacro UnselectSection ${SectionDesktop}
done:
FunctionEnd

; Through Explorer, so that the game runs as the player in their own
; session even when this setup was started with administrator rights.
Function startGame
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXE}"'
FunctionEnd

Section "un.${PRODUCT}" SectionUninstallGame
  SectionIn RO
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "DesktopShortcut"
  StrCmp $0 1 0 +2
    Delete "$DESKTOP\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\${EXE}"
  ; The server.txt setup wrote, unless the player has changed it since.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "ServerFileTime"
  StrCmp $0 "" serverFileDone
  GetFileTime "$INSTDIR\server.txt" $1 $2
  StrCmp $0 "$1 $2" 0 serverFileDone
    Delete "$INSTDIR\server.txt"
serverFileDone:
  Delete "$INSTDIR\${UNINSTALLER}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Only when nothing else is left in it.
  RMDir "$INSTDIR"
SectionEnd

; The game's browser profile (sign-in, settings, cache) belongs to the
; player; it goes only when they ask, and never in a silent uninstall.
Section /o "un.Xoá cả dữ liệu của game (đăng nhập, cài đặt, bộ nhớ đệm)" SectionUninstallProfile
  ReadEnvStr $0 LOCALAPPDATA
  StrCmp $0 "" done
  RMDir /r "$0\TarselOduvan\WebData"
  RMDir "$0\TarselOduvan"
done:
SectionEnd
