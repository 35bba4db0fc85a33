#pragma once
// Makes the event log readable by assistive technology as a read-only text: its
// characters, the selection, the caret, and each line's colour as a text attribute.
void InstallTRichEditAccessibility();
