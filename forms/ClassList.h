// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The class list of the pupil's computer (the settings' [pupils] roster):
// its classes and names, which the registration window offers as the pupil
// types.  A list that is not set changes nothing; one that cannot be read
// never stops the test: one line on standard error, and nothing offered.

#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"

// What the list offers, each class and name once, in the order a pupil
// looks for them; and how a typed text is compared with them.
struct TClassListOffer {
    std::vector<platform::UnicodeString> Classes;
    std::vector<platform::UnicodeString> FirstNames;
    std::vector<platform::UnicodeString> Surnames;
    platform::TCustomEdit::CompletionKey ClassKey;
    platform::TCustomEdit::CompletionKey NameKey;
};

// Called when the registration window is about to wait for the pupil: once
// it waits, the settings and the list are read off the window's thread, and
// `offer` runs on the window's thread with what the list holds; not at all
// without a usable list.  Later calls do nothing.
void OfferClassListWhenWaiting(std::function<void(const TClassListOffer&)> offer);

// At the end of the program: a read still under way is forgotten.  The
// list may be offered again afterwards.
void StopClassList();

// For tests: the settings are read from these two files instead of the
// administrator's and the user's (empty strings restore those); and whether
// the read has ended, with or without a list.
void UseClassListSettingsFiles(const std::string& systemFile, const std::string& userFile);
bool ClassListSettled();
