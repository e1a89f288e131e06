// Every text the desktop tool shows, in the 8-bit code page (UTF-8 on POSIX;
// the Windows build compiles these literals to Shift-JIS). The dialog
// template's own texts are in main_dialog_template.cpp, in UTF-16 as a
// template holds them; the failure texts of the conversion are the message
// table of core/convert_result.h.
#pragma once

inline constexpr char kCaption[] = "「Tovrel」「Maskiro」g00ファイル BMPコンバータ";
inline constexpr char kPrompt[] = "変換ボタンを押してファイルを選択して下さい。";
inline constexpr char kConverting[] = "変換しています";

// The open-file dialog: pairs of description and pattern, each followed by a
// zero; the literal's own zero ends the list.
inline constexpr char kOpenFilter[] = "g00 Files(*.g00)\0*.G00\0All Files(*.*)\0*.*\0";
inline constexpr char kOpenTitle[] = "ファイルを選択してください";

inline constexpr char kErrorCaption[] = "エラー";
inline constexpr char kDialogFailed[] = "ダイアログがエラーを起こしました。";
// Shown, as the failures of the conversion are, above the path concerned.
inline constexpr char kPathTooLong[] = "パスが長すぎます。";
inline constexpr char kNoModulePath[] = "実行ファイルの場所が分かりませんでした。";

inline constexpr char kOutputFolderName[] = "conv";
// The output folder in the user's pictures folder, for a program whose own
// folder the user may not write to.
inline constexpr char kPicturesFolderName[] = "g00kit";
inline constexpr char kCounterFormat[] = "%d/%d";
inline constexpr char kFailureFormat[] = "%s\n%s";
