#pragma once
// The one question of every editing window closed without OK after a
// change (Cancel, Escape, the window's close button): nothing is saved
// without OK, and nothing is lost without this question.
#include "common/Messages.h"

#include <functional>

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

// Whether a window left without OK may close now: at once when nothing
// changed, after the question otherwise. Save runs `save` (OK's own path,
// which closes the window when it saves) and keeps the window as it is.
bool mayCloseWithoutSaving(bool changed, const TextCatalogue &texts, const std::function<void()> &save);

} // namespace sintaro
