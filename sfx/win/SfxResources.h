// Resource identifiers shared by the Windows stub and its resource script.
#pragma once

#define IDI_STUB 1
#define IDD_FOLDER 100
#define IDD_PASSWORD 101
#define IDC_ANSWER 1000
