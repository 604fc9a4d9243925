// What tests of frames and documents need from the MFC layer.
#pragma once

namespace platform::mfc::testing {

// Deletes every template added with CWinApp::AddDocTemplate (and the
// documents they still hold), so the next FileNew finds none.
void DeleteDocTemplates();

}  // namespace platform::mfc::testing
