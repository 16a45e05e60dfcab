// "&Mapper..": opens the current mapper for editing, with the application associated with
// its file type or with the editor program chosen in the Editors dialog.
#pragma once

void OpenMapperInEditor();
