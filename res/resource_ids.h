/* The ids shared by kestrova.rc and the C++ code: controls, menu commands and the icon.
   The string ids are named in strings.inc. Plain #defines, because the resource compiler
   reads this file too. */
#pragma once

#define IDI_KESTROVA 2500

/* Main dialog. A control's long help is the string with its own id, its tooltip the
   string with its id plus 500. */
#define IDC_STATUS_BAR 1
#define IDC_MAPPER_BROWSE 2000
#define IDC_MAPPER_OPEN 2001
#define IDC_MAPPER_NAME 2002
#define IDC_TARGET_BROWSE 2010
#define IDC_CLIPBOARD 2011
#define IDC_TARGET_OPEN 2012
#define IDC_TARGET_NAME 2013
#define IDC_FORWARD 2020
#define IDC_REVERSE 2021

/* Menu commands; each command's help is the string with its id. */
#define IDM_MAPPER_EDITOR 3100
#define IDM_EXIT 3110
#define IDM_CONTENT 3200
#define IDM_ABOUT 3201

/* Mapper editor selection dialog. */
#define IDC_EDITOR_ASSOCIATED 6000
#define IDC_EDITOR_PROGRAM 6001
#define IDC_EDITOR_BROWSE 6002
#define IDC_EDITOR_TEMPLATE 6003

/* About dialog. */
#define IDC_WEB_ADDRESS 8000
#define IDC_WEB_LABEL 8001
#define IDC_ABOUT_LINE1 8020
#define IDC_ABOUT_LINE2 8021
