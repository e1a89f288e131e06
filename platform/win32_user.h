// The user-interface half of our Win32 subset: windows, messages, dialogs,
// the common controls, the common dialogs and the shell's folders. It stands
// on the kernel half (platform/win32.h). Only the desktop tool (app/) and
// this folder include it: scripts/check-includes keeps it out of the
// conversion and the command-line tool.
//
// On Windows these are the system's own headers. Elsewhere the values are the
// Windows ones and records keep the Windows field order. Implemented by the
// window model (platform/window_*.cpp), which works without a display and
// mirrors itself to a backend (platform/display_backend.h).
//
// Every call must come from the thread that created the windows involved:
// there is one user-interface thread and the model takes no locks.
#pragma once

#include "platform/win32.h"

#if defined(_WIN32)

// These build on windows.h, so they come after it.
#include <commctrl.h>
#include <commdlg.h>

// The one call of the shell's folders, declared as <shlobj.h> declares it:
// that header's COM declarations would put names such as `byte` and
// `Folder` in every file.
#ifndef CSIDL_MYPICTURES
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0
extern "C" __declspec(dllimport) HRESULT WINAPI
    SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
#endif

#else

// ---------------------------------------------------------------------------
// Types.

using LPCWSTR = const char16_t*;
using WCHAR = char16_t;

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

// The classic dialog template, as the resource compiler lays it out: WORD
// aligned, followed by the menu, class and title arrays and (DS_SETFONT) the
// point size and face name, all in UTF-16; each item DWORD aligned.
#pragma pack(push, 2)
struct DLGTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
};
struct DLGITEMTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18);
static_assert(sizeof(DLGITEMTEMPLATE) == 18);
using LPCDLGTEMPLATEA = const DLGTEMPLATE*;

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<UINT_PTR>(p) >> 16) == 0)
#define RT_DIALOG MAKEINTRESOURCEA(5)

#define LOWORD(l) (static_cast<WORD>(static_cast<UINT_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<UINT_PTR>(l) >> 16) & 0xFFFF))
#define MAKELONG(a, b) \
    (static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))

// ---------------------------------------------------------------------------
// Messages.

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_SHOWWINDOW 0x0018u
#define WM_SETFONT 0x0030u
#define WM_NCDESTROY 0x0082u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_USER 0x0400u

#define SC_CLOSE 0xF060u

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define MK_LBUTTON 0x0001u

// Virtual keys.
#define VK_TAB 0x09u
#define VK_RETURN 0x0Du
#define VK_SHIFT 0x10u
#define VK_MENU 0x12u
#define VK_ESCAPE 0x1Bu
#define VK_SPACE 0x20u
#define VK_LEFT 0x25u
#define VK_UP 0x26u
#define VK_RIGHT 0x27u
#define VK_DOWN 0x28u
#define VK_F4 0x73u

// ---------------------------------------------------------------------------
// Window and dialog styles.

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u

#define DS_3DLOOK 0x0004u
#define DS_SETFONT 0x0040u
#define DS_MODALFRAME 0x0080u
#define DS_CENTER 0x0800u

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID (-12)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

// Buttons.
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u
#define BS_CHECKBOX 0x0002u
#define BS_AUTOCHECKBOX 0x0003u
#define BS_RADIOBUTTON 0x0004u
#define BS_GROUPBOX 0x0007u
#define BS_AUTORADIOBUTTON 0x0009u
#define BS_TYPEMASK 0x000Fu

#define BN_CLICKED 0u

#define BM_GETCHECK 0x00F0u
#define BM_SETCHECK 0x00F1u
#define BM_GETSTATE 0x00F2u
#define BM_SETSTATE 0x00F3u
#define BM_CLICK 0x00F5u

#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001

// Statics.
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
#define SS_CENTERIMAGE 0x0200u

// Dialog manager.
#define IDOK 1
#define IDCANCEL 2
#define DM_GETDEFID (WM_USER + 0)
#define DC_HASDEFID 0x534B

// ---------------------------------------------------------------------------
// Message boxes.

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u

#define IDYES 6
#define IDNO 7

// ---------------------------------------------------------------------------
// Common controls: only the progress bar.

#define PROGRESS_CLASSA "msctls_progress32"
#define ICC_PROGRESS_CLASS 0x00000020u

#define PBS_SMOOTH 0x01u

#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)

struct PBRANGE {
    int iLow;
    int iHigh;
};

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;  // 8
    DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = const INITCOMMONCONTROLSEX*;

// Registers the window classes of `dwICC` (cumulatively). Until then a
// dialog that names one of them cannot be created.
BOOL InitCommonControlsEx(LPINITCOMMONCONTROLSEX init);
void InitCommonControls();

// ---------------------------------------------------------------------------
// Common dialogs: the open-file dialog.

#define OFN_READONLY 0x00000001u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u

#define CDERR_DIALOGFAILURE 0xFFFFu
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define FNERR_SUBCLASSFAILURE 0x3001u
#define FNERR_INVALIDFILENAME 0x3002u
#define FNERR_BUFFERTOOSMALL 0x3003u

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

// The fields up to lpTemplateName are the record of 76 bytes that 32-bit
// Windows knows as its version-4 size; the last three are the later
// extension. Both sizes are accepted in lStructSize.
struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;

// The record without the extension fields, by the size it has on 32-bit
// Windows (the system's own headers give the right value for every build).
#define OPENFILENAME_SIZE_VERSION_400A 76u

BOOL GetOpenFileNameA(LPOPENFILENAMEA record);
DWORD CommDlgExtendedError();

// ---------------------------------------------------------------------------
// The shell's folders of the user.

using HRESULT = LONG;
#define S_OK (static_cast<HRESULT>(0))
#define E_FAIL (static_cast<HRESULT>(0x80004005u))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057u))
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

#define CSIDL_MYPICTURES 0x0027
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0u

// The user's folder of that kind, without a trailing separator, in MAX_PATH
// bytes; CSIDL_FLAG_CREATE makes it when it is missing. On POSIX the
// pictures folder is XDG_PICTURES_DIR of the user's user-dirs.dirs (in
// XDG_CONFIG_HOME, else ~/.config), read as xdg-user-dir reads it, and
// ~/Pictures where that names none. Only CSIDL_MYPICTURES is known there.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);

// ---------------------------------------------------------------------------
// Windows, dialogs and messages.

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam);
HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent, DLGPROC dialogProc,
                                LPARAM initParam);
BOOL IsWindow(HWND window);
BOOL DestroyWindow(HWND window);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
// No program calls GetParent, GetWindowLongA, IsWindowVisible,
// IsDlgButtonChecked or CreateDialogIndirectParamA. They stay because the
// window tests build dialogs from templates in memory and read the window
// model through them, as the same tests would on Windows.
HWND GetParent(HWND window);
LONG GetWindowLongA(HWND window, int index);

// PeekMessageA is called before every LZ token while a run is going, so its
// answer for an empty queue is inline: the peeks left that may say "nothing"
// without looking (0 whenever anything was posted or the backend is due).
extern constinit thread_local int platformIdlePeeks;
BOOL PlatformPeekMessage(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
inline BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (platformIdlePeeks > 0) {
        --platformIdlePeeks;
        return FALSE;
    }
    return PlatformPeekMessage(message, window, filterMin, filterMax, removeFlags);
}
BOOL WaitMessage();
BOOL IsDialogMessageA(HWND dialog, LPMSG message);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR text, int size);
int GetWindowTextLengthA(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
HWND GetFocus();
HWND SetFocus(HWND window);
UINT IsDlgButtonChecked(HWND dialog, int id);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// At most 1024 bytes including the zero are written; returns the characters
// stored without it. %d %i %u %x %X %c %s %%, flags - # 0, width, precision.
int wsprintfA(LPSTR buffer, LPCSTR format, ...);

#endif  // !_WIN32
