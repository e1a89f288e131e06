// Resource and control numbers of the desktop tool. Plain #defines, so that
// the resource script can use them as well.
#pragma once

#define IDD_MAIN 101

#define IDC_IMAGE_PROGRESS 1000
#define IDC_FILE_PROGRESS 1001
#define IDC_CONVERT 1002
#define IDC_ABORT 1003
#define IDC_STATUS 1004
#define IDC_IMAGE_COUNTER 1005
#define IDC_FILE_COUNTER 1006
#define IDC_DEST_PATH 1009
#define IDC_SOURCE_PATH 1010
#define IDC_OUTPUT_BMP 1011
#define IDC_OUTPUT_PNG 1012
#define IDC_STATIC (-1)
