// The identifiers of the screensaver's resources, shared by its resource script and its code.
#pragma once

#define IDD_SETTINGS 100
#define IDC_SPEED 101
#define IDC_FROM_CLOCK 102
#define IDC_FIXED 103
#define IDC_SEED 104
#define IDC_GENTLE 105
