#pragma once
// The one question of every editing window closed without OK after a
// change (Cancel, Escape, the window's close button): nothing is saved
// without OK, and nothing is lost without this question.
#include "common/Messages.h"

namespace sintaro {

class TextCatalogue;

namespace unsavedtext {
inline constexpr int kQuestion = 693; // "Discard the changes?"
inline constexpr int kSave = 694;     // "&Save"
inline constexpr int kDiscard = 695;  // "&Discard"
inline constexpr int kGoBack = 696;   // "&Go back"
} // namespace unsavedtext

// Asks through messages() in the catalogue's language.
UnsavedChoice askAboutUnsavedChanges(const TextCatalogue &texts);

} // namespace sintaro
