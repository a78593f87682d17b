/*
 * Holds the Wallpaper pane's address drafts beside the stored preferences and calls changed()
 * whenever anything the pane shows may differ. paneShown() loads the drafts from the store. They
 * are then edited freely and reach the store only through applyDrafts(), which writes nothing
 * unless every draft passes the length and address checks. Pickers and the on/off switch write
 * through modifyPreferences at once. A store change made elsewhere runs followStoredAddresses(),
 * which moves a draft to the new stored text only while it still equals the shown text recorded
 * last, so text being typed survives. Screen changes rebuild only the display list.
 */
#include "Settings/WallpaperPaneModel.h"

#include <utility>

#include "Displays/DisplayTitles.h"
#include "Foundation/DisplayIdentifier.h"
#include "Foundation/TextTrimming.h"
#include "Foundation/Translation.h"
#include "Preferences/WallpaperAddressRules.h"
#include "Preferences/WallpaperPlaylistEntries.h"

namespace orvelle {

WallpaperPaneModel::WallpaperPaneModel(PreferencesProviding& preferencesProvider, ScreenProviding& screens,
                                       std::function<void()> reloadWallpaper, WallpaperLoadStateProviding* loadStates)
    : preferencesProvider_(preferencesProvider),
      screens_(screens),
      reloadWallpaper_(std::move(reloadWallpaper)),
      loadStates_(loadStates) {
  // The load states are read afresh by loadProblem(), so this observation only needs to tell
  // subscribers to look again.
  if (loadStates_) loadStateObservation_ = loadStates_->observeLoadStates([this] { changed(); });
  preferencesObservation_ = preferencesProvider_.subscribe([this] {
    // Runs before changed() so subscribers already see the drafts that followed the new stored
    // addresses.
    followStoredAddresses();
    changed();
  });
  // Only the display list follows the screens; drafts stay as typed.
  screenObservation_ = screens_.observeScreenParametersChanged([this] {
    refreshDisplays();
    changed();
  });
}

void WallpaperPaneModel::paneShown() {
  const WallpaperPreferences& preferences = preferencesProvider_.preferences();
  // Any unapplied text is dropped here, and the shown copies are set to the same texts, so every
  // draft counts as untouched for followStoredAddresses().
  draftWallpaperAddress_ = storedFieldText(preferences, std::nullopt);
  draftPerDisplayAddresses_ = storedPerDisplayFieldTexts(preferences);
  shownWallpaperAddress_ = draftWallpaperAddress_;
  shownPerDisplayAddresses_ = draftPerDisplayAddresses_;
  refreshDisplays();
  changed();
}

void WallpaperPaneModel::setWallpaperEnabled(bool enabled) {
  // Skips writing when nothing changes. No changed() is called here, because the preferences
  // subscription reports the write.
  if (enabled == wallpaperEnabled()) return;
  preferencesProvider_.modifyPreferences([enabled](WallpaperPreferences& preferences) { preferences.wallpaperEnabled = enabled; });
}

void WallpaperPaneModel::setDraftWallpaperAddress(std::string text) {
  if (text == draftWallpaperAddress_) return;
  draftWallpaperAddress_ = std::move(text);
  changed();
}

bool WallpaperPaneModel::showsAddressWarning() const {
  // With longestAddress at 65533, a draft of 65534 bytes (a full field) warns even if it reads as
  // a valid address.
  return draftWallpaperAddress_.size() > longestAddress || !isValidFieldText(draftWallpaperAddress_);
}

std::string WallpaperPaneModel::draftAddress(const std::string& displayId) const {
  auto found = draftPerDisplayAddresses_.find(displayId);
  return found == draftPerDisplayAddresses_.end() ? std::string() : found->second;
}

void WallpaperPaneModel::setDraftAddress(const std::string& displayId, std::string text) {
  auto found = draftPerDisplayAddresses_.find(displayId);
  if (found != draftPerDisplayAddresses_.end() && found->second == text) return;
  // An empty text is kept as an entry, so a cleared field differs from an absent one in the draft
  // map until normalizedPerDisplayDrafts() drops it.
  draftPerDisplayAddresses_[displayId] = std::move(text);
  changed();
}

std::map<std::string, std::string> WallpaperPaneModel::normalizedPerDisplayDrafts() const {
  // Entries of displays that are not connected now stay.
  std::map<std::string, std::string> result;
  for (const auto& [id, text] : draftPerDisplayAddresses_) {
    auto normalized = normalizedFieldText(text);
    // A draft whose normalized text is empty means no address of its own for that display, so it
    // gets no entry.
    if (!normalized.empty()) result.emplace(id, std::move(normalized));
  }
  return result;
}

std::optional<std::string> WallpaperPaneModel::loadProblem() const {
  if (!loadStates_) return std::nullopt;
  const auto& own = preferencesProvider_.preferences().perDisplayWallpaperAddresses;
  for (const auto& identifier : loadStates_->displaysFailingToLoad()) {
    // The shared field reports a failing display that has no stored address of its own, or any
    // failing display while fewer than two displays are listed. Example: displays A and B, only B
    // has its own address and only B fails, so nothing is reported here; loadProblem("B") reports
    // it instead.
    if (!showsPerDisplaySection() || !own.contains(identifier.rawValue())) return std::string(_(loadProblemText));
  }
  return std::nullopt;
}

std::optional<std::string> WallpaperPaneModel::loadProblem(const std::string& displayId) const {
  if (!loadStates_ || !showsPerDisplaySection()) return std::nullopt;
  // Only a stored address of its own counts; a draft typed but not applied gets no problem line.
  if (!preferencesProvider_.preferences().perDisplayWallpaperAddresses.contains(displayId)) return std::nullopt;
  for (const auto& identifier : loadStates_->displaysFailingToLoad()) {
    if (identifier.rawValue() == displayId) return std::string(_(loadProblemText));
  }
  return std::nullopt;
}

bool WallpaperPaneModel::hasUnappliedChanges() const {
  const WallpaperPreferences& preferences = preferencesProvider_.preferences();
  // The shared draft is compared as typed, the per-display drafts only after normalizing, so an
  // empty per-display field equals having no entry.
  return draftWallpaperAddress_ != storedFieldText(preferences, std::nullopt) ||
         normalizedPerDisplayDrafts() != storedPerDisplayFieldTexts(preferences);
}

WallpaperPaneModel::AddressCheck WallpaperPaneModel::checkSharedAddress(std::string_view text) {
  // Measured before any trimming, by the same limit as showsAddressWarning().
  if (text.size() > longestAddress) return AddressCheck::tooLong;
  return isValidFieldText(text) ? AddressCheck::accepted : AddressCheck::notAnAddress;
}

WallpaperPaneModel::AddressCheck WallpaperPaneModel::checkDisplayAddress(std::string_view text) {
  // As typed: trimming could hide that a field was filled to its end.
  if (text.size() > longestAddress) return AddressCheck::tooLong;
  return isValidFieldText(text) ? AddressCheck::accepted : AddressCheck::notAnAddress;
}

bool WallpaperPaneModel::allDraftsValid() const {
  // Checks every per-display draft, including those of displays not connected now, since
  // applyDrafts() stores them all.
  if (showsAddressWarning()) return false;
  for (const auto& [id, text] : draftPerDisplayAddresses_) {
    if (checkDisplayAddress(text) != AddressCheck::accepted) return false;
  }
  return true;
}

void WallpaperPaneModel::followStoredAddresses() {
  const WallpaperPreferences& preferences = preferencesProvider_.preferences();
  const std::string sharedText = storedFieldText(preferences, std::nullopt);
  // A shared draft still equal to the last shown text takes the new stored text; one that differs
  // is being edited and is kept.
  if (draftWallpaperAddress_ == shownWallpaperAddress_) draftWallpaperAddress_ = sharedText;
  shownWallpaperAddress_ = sharedText;
  const auto storedTexts = storedPerDisplayFieldTexts(preferences);
  std::map<std::string, std::string> ids;
  // The ids come from both the shown and the stored maps, so both an address removed elsewhere and
  // one newly added are visited.
  for (const auto& [id, text] : shownPerDisplayAddresses_) ids.emplace(id, std::string());
  for (const auto& [id, text] : storedTexts) ids.emplace(id, std::string());
  for (const auto& [id, unused] : ids) {
    auto shown = shownPerDisplayAddresses_.find(id);
    const std::string before = shown == shownPerDisplayAddresses_.end() ? std::string() : shown->second;
    auto stored = storedTexts.find(id);
    const std::string now = stored == storedTexts.end() ? std::string() : stored->second;
    // Example: shown {A:"x"} and stored now {A:"y"}. A draft of "x" becomes "y", while a draft of
    // "z" stays. A stored id that was never shown has before "", and draftAddress() gives "" for a
    // missing draft, so it takes the stored text.
    if (before == now || draftAddress(id) != before) continue;
    if (now.empty()) {
      // The stored address was removed, so the untouched draft entry goes as well rather than
      // staying as an empty string.
      draftPerDisplayAddresses_.erase(id);
    } else {
      draftPerDisplayAddresses_[id] = now;
    }
  }
  // The next comparison starts from what is stored now.
  shownPerDisplayAddresses_ = storedTexts;
}

bool WallpaperPaneModel::applyDrafts() {
  // Any invalid draft refuses the whole apply, so nothing is written partially.
  if (!allDraftsValid()) return false;
  WallpaperPreferences preferences = preferencesProvider_.preferences();
  storeFieldText(preferences, std::nullopt, draftWallpaperAddress_);
  // Both per-display maps are rebuilt from the drafts alone. A display whose draft was cleared
  // loses its stored entry, while drafts of displays not connected now are written again.
  preferences.perDisplayWallpaperAddresses.clear();
  preferences.perDisplayWallpaperPlaylists.clear();
  for (const auto& [id, text] : normalizedPerDisplayDrafts()) storeFieldText(preferences, id, text);
  // Read back from the copy so the shared field shows the text in its stored form.
  const std::string trimmedDraft = storedFieldText(preferences, std::nullopt);
  preferencesProvider_.setPreferences(preferences);
  // The shared field shows what was stored; per-display fields keep their text.
  draftWallpaperAddress_ = trimmedDraft;
  changed();
  return true;
}

bool WallpaperPaneModel::useBrackwellTechBackground() {
  // Also applies every per-display draft. If one of them is invalid, this returns false and leaves
  // the shared draft changed but not stored.
  setDraftWallpaperAddress(WallpaperPreferences::defaultWallpaperAddress());
  return applyDrafts();
}

bool WallpaperPaneModel::useBuiltInWallpaper() {
  setDraftWallpaperAddress(std::string());
  return applyDrafts();
}

bool WallpaperPaneModel::showsPlaylistSection() const {
  if (preferencesProvider_.preferences().hasPlaylist()) return true;
  // Unapplied drafts count too, so the pickers appear while a list is being typed.
  if (entriesMakePlaylist(playlistEntriesOfText(draftWallpaperAddress_))) return true;
  for (const auto& [id, text] : draftPerDisplayAddresses_) {
    if (entriesMakePlaylist(playlistEntriesOfText(text))) return true;
  }
  return false;
}

std::optional<std::size_t> WallpaperPaneModel::selectedPlaylistRotation() const {
  const WallpaperPreferences& preferences = preferencesProvider_.preferences();
  for (std::size_t index = 0; index < playlistRotationChoices.size(); ++index) {
    const auto& choice = playlistRotationChoices[index];
    if (choice.rotation != preferences.playlistRotation) continue;
    // A "never" or "unlock" choice matches whatever minutes are stored. An "interval" choice needs
    // the minutes too. Example: "interval" with 60 gives index 3, while "interval" with 30 gives
    // none.
    if (choice.rotation != "interval" || choice.minutes == preferences.playlistIntervalInMinutes) return index;
  }
  return std::nullopt;
}

void WallpaperPaneModel::choosePlaylistRotation(std::size_t choice) {
  // An empty selection never equals an index, so choosing is always allowed when the stored
  // rotation is not among the choices.
  if (choice >= playlistRotationChoices.size() || selectedPlaylistRotation() == choice) return;
  const auto& chosen = playlistRotationChoices[choice];
  preferencesProvider_.modifyPreferences([&chosen](WallpaperPreferences& preferences) {
    preferences.playlistRotation = std::string(chosen.rotation);
    // The interval is kept for a later return to it.
    if (chosen.rotation == "interval") preferences.playlistIntervalInMinutes = chosen.minutes;
  });
}

// Index 1 is "Shuffled" and 0 is "In order", the order of playlistOrderChoices.
std::size_t WallpaperPaneModel::selectedPlaylistOrder() const { return preferencesProvider_.preferences().playlistShuffled ? 1 : 0; }

void WallpaperPaneModel::choosePlaylistOrder(std::size_t choice) {
  if (choice >= playlistOrderChoices.size() || choice == selectedPlaylistOrder()) return;
  preferencesProvider_.modifyPreferences([choice](WallpaperPreferences& preferences) { preferences.playlistShuffled = choice == 1; });
}

std::optional<std::size_t> WallpaperPaneModel::selectedReloadInterval() const {
  const std::int64_t minutes = preferencesProvider_.preferences().reloadIntervalInMinutes;
  for (std::size_t index = 0; index < reloadIntervalChoices.size(); ++index) {
    // Example: a stored 30 minutes matches no choice, so the picker shows none selected.
    if (reloadIntervalChoices[index].reloadIntervalInMinutes == minutes) return index;
  }
  return std::nullopt;
}

void WallpaperPaneModel::chooseReloadInterval(std::size_t choice) {
  if (choice >= reloadIntervalChoices.size()) return;
  const std::int64_t minutes = reloadIntervalChoices[choice].reloadIntervalInMinutes;
  if (minutes == preferencesProvider_.preferences().reloadIntervalInMinutes) return;
  preferencesProvider_.modifyPreferences([minutes](WallpaperPreferences& preferences) { preferences.reloadIntervalInMinutes = minutes; });
}

bool WallpaperPaneModel::chooseFile(const std::optional<std::string>& displayId, std::string_view chosen) {
  // A dropped URI list: the first entry that is not a comment.
  std::string_view text = chosen;
  while (!text.empty()) {
    const auto end = text.find_first_of("\r\n");
    const auto line = trimmingWhitespaceAndNewlines(text.substr(0, end));
    if (!line.empty() && !line.starts_with('#')) {
      text = line;
      break;
    }
    if (end == std::string_view::npos) {
      text = {};
      break;
    }
    text.remove_prefix(end + 1);
  }
  // A text of only blank or comment lines leaves the drafts untouched.
  if (text.empty()) return false;
  if (displayId) {
    setDraftAddress(*displayId, std::string(text));
  } else {
    setDraftWallpaperAddress(std::string(text));
  }
  return applyDrafts();
}

bool WallpaperPaneModel::chooseFiles(const std::optional<std::string>& displayId, const std::vector<std::string>& paths) {
  // A single path goes through chooseFile(), so it is trimmed and read like a dropped text.
  if (paths.size() == 1) return chooseFile(displayId, paths.front());
  if (paths.empty()) return false;
  if (displayId) {
    setDraftAddress(*displayId, playlistTextOfEntries(paths));
  } else {
    setDraftWallpaperAddress(playlistTextOfEntries(paths));
  }
  return applyDrafts();
}

std::size_t WallpaperPaneModel::selectedMediaFit(const std::optional<std::string>& displayId) const {
  const auto& preferences = preferencesProvider_.preferences();
  // A stored name that is unknown falls back to fill for the shared picker.
  MediaFit fit = mediaFitNamed(preferences.mediaFit).value_or(MediaFit::fill);
  if (displayId) fit = preferences.mediaFitFor(DisplayIdentifier(*displayId));
  for (std::size_t index = 0; index < mediaFitChoices.size(); ++index) {
    if (mediaFitChoices[index].fit == fit) return index;
  }
  // A fit that is not among the choices shows as the first choice, "Fill".
  return 0;
}

void WallpaperPaneModel::chooseMediaFit(const std::optional<std::string>& displayId, std::size_t choice) {
  if (choice >= mediaFitChoices.size() || choice == selectedMediaFit(displayId)) return;
  const std::string name(mediaFitName(mediaFitChoices[choice].fit));
  preferencesProvider_.modifyPreferences([&](WallpaperPreferences& preferences) {
    if (displayId) {
      // A display's choice is stored under its identifier text; the shared choice writes mediaFit.
      preferences.perDisplayMediaFits[*displayId] = name;
    } else {
      preferences.mediaFit = name;
    }
  });
}

void WallpaperPaneModel::reloadNow() {
  // Does nothing when the pane was built without a reload callback.
  if (reloadWallpaper_) reloadWallpaper_();
}

void WallpaperPaneModel::refreshDisplays() {
  std::vector<ScreenDescription> identified;
  for (const ScreenDescription& screen : screens_.screens()) {
    // Drafts and load problems are keyed by identifier text, so screens without one get no field
    // and do not count toward showsPerDisplaySection().
    if (screen.identifier) identified.push_back(screen);
  }
  // Titles are worked out over the filtered list, so titles[index] belongs to identified[index].
  const auto titles = displayTitles(identified);
  std::vector<ConnectedDisplay> displays;
  for (std::size_t index = 0; index < identified.size(); ++index) {
    displays.push_back(ConnectedDisplay{identified[index].identifier->rawValue(), titles[index]});
  }
  connectedDisplays_ = std::move(displays);
}

}  // namespace orvelle
