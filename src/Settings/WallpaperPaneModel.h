#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Displays/ScreenProviding.h"
#include "Displays/WallpaperLoadStateProviding.h"
#include "Foundation/Observable.h"
#include "Foundation/Subscription.h"
#include "Foundation/TranslationMark.h"
#include "Preferences/PreferencesProviding.h"

namespace orvelle {

// A display the Wallpaper pane offers an address field for.
struct ConnectedDisplay {
  std::string id;    // the display identifier's text
  std::string name;  // what a person calls it (displayTitles)

  bool operator==(const ConnectedDisplay&) const = default;
};

struct ReloadIntervalChoice {
  std::string_view label;
  std::int64_t reloadIntervalInMinutes;
};

// The choices of the "Reload the page" picker, in the order shown.
inline constexpr std::array<ReloadIntervalChoice, 5> reloadIntervalChoices{{
    {N_("Never"), 0},
    {N_("Every 15 minutes"), 15},
    {N_("Every hour"), 60},
    {N_("Every 6 hours"), 360},
    {N_("Every day"), 1440},
}};

struct MediaFitChoice {
  std::string_view label;
  MediaFit fit;
};

// The choices of the "Videos and pictures" picker beside each address, in the order shown.
inline constexpr std::array<MediaFitChoice, 4> mediaFitChoices{{
    {N_("Fill"), MediaFit::fill},
    {N_("Fit"), MediaFit::fit},
    {N_("Stretch"), MediaFit::stretch},
    {N_("Centre"), MediaFit::centre},
}};

struct PlaylistRotationChoice {
  std::string_view label;
  // As stored: "never", "unlock" or "interval".
  std::string_view rotation;
  std::int64_t minutes;
};

// The choices of the playlist's "Change the wallpaper" picker, in the order
// shown; the interval choices are the reload interval's.
inline constexpr std::array<PlaylistRotationChoice, 6> playlistRotationChoices{{
    {N_("Never"), "never", 0},
    {N_("At each unlock"), "unlock", 0},
    {N_("Every 15 minutes"), "interval", 15},
    {N_("Every hour"), "interval", 60},
    {N_("Every 6 hours"), "interval", 360},
    {N_("Every day"), "interval", 1440},
}};

// The choices of the playlist's "Order" picker: in order, then shuffled.
inline constexpr std::array<std::string_view, 2> playlistOrderChoices{{N_("In order"), N_("Shuffled")}};

// The rules of the Wallpaper pane, without a window. Addresses are edited as
// drafts and reach the store only through applyDrafts() (Apply, Return, the two
// address buttons), and only when every draft is valid; the on/off switch and
// the reload interval write to the store at once and never touch the drafts.
class WallpaperPaneModel {
 public:
  // The longest draft taken, in bytes. An address field holds 65 534 bytes
  // and silently cuts what is longer, so a draft that fills it may be the cut
  // end of a longer text: it is refused, as a text that is no address is,
  // rather than stored cut.
  static constexpr std::size_t longestAddress = 65533;

  // Whether a text may be stored as the shared address (empty: the built-in
  // page) or as one display's own address (empty: none of its own).
  enum class AddressCheck { accepted, tooLong, notAnAddress };
  static AddressCheck checkSharedAddress(std::string_view text);
  static AddressCheck checkDisplayAddress(std::string_view text);

  // `loadStates`, when given, tells which displays could not load their page;
  // it must outlive the model.
  WallpaperPaneModel(PreferencesProviding& preferencesProvider, ScreenProviding& screens, std::function<void()> reloadWallpaper,
                     WallpaperLoadStateProviding* loadStates = nullptr);
  WallpaperPaneModel(const WallpaperPaneModel&) = delete;
  WallpaperPaneModel& operator=(const WallpaperPaneModel&) = delete;

  // The pane came on screen: the drafts are loaded from the store, then the
  // display list is refreshed.
  void paneShown();

  [[nodiscard]] bool wallpaperEnabled() const { return preferencesProvider_.preferences().wallpaperEnabled; }
  void setWallpaperEnabled(bool enabled);

  [[nodiscard]] const std::string& draftWallpaperAddress() const { return draftWallpaperAddress_; }
  void setDraftWallpaperAddress(std::string text);
  // The warning line under the shared address field: not an address, or too
  // long to be taken whole.
  [[nodiscard]] bool showsAddressWarning() const;

  [[nodiscard]] const std::vector<ConnectedDisplay>& connectedDisplays() const { return connectedDisplays_; }
  [[nodiscard]] bool showsPerDisplaySection() const { return connectedDisplays_.size() >= 2; }
  // A display's draft; empty when it has none.
  [[nodiscard]] std::string draftAddress(const std::string& displayId) const;
  // Stored as typed, even when empty.
  void setDraftAddress(const std::string& displayId, std::string text);
  [[nodiscard]] const std::map<std::string, std::string>& draftPerDisplayAddresses() const { return draftPerDisplayAddresses_; }

  // What the pane says beside a field whose stored address cannot be reached
  // on some display: the shared field (displays without their own address,
  // or any display while the per-display fields are hidden), or one display's
  // own field. None while every page loads.
  static constexpr const char* loadProblemText =
      N_("Can\u2019t reach this page, so the built-in wallpaper is shown. Orvelle tries again every minute.");
  [[nodiscard]] std::optional<std::string> loadProblem() const;
  [[nodiscard]] std::optional<std::string> loadProblem(const std::string& displayId) const;

  [[nodiscard]] bool hasUnappliedChanges() const;
  [[nodiscard]] bool allDraftsValid() const;
  // Whether "Apply" is enabled.
  [[nodiscard]] bool canApply() const { return hasUnappliedChanges() && allDraftsValid(); }

  // Returns true when the drafts were written (they were all valid).
  bool applyDrafts();
  bool useBrackwellTechBackground();
  bool useBuiltInWallpaper();

  // A file the person chose or dropped on an address field (the shared one
  // without `displayId`): a path or a file address, or a dropped URI list
  // whose first entry is taken. It becomes the field's draft and the drafts
  // are applied at once; false when nothing could be applied.
  bool chooseFile(const std::optional<std::string>& displayId, std::string_view chosen);
  // Files chosen together: one is chosen as above, several become the field's list.
  bool chooseFiles(const std::optional<std::string>& displayId, const std::vector<std::string>& paths);

  // The fit picker beside an address field (the shared one without
  // `displayId`); a choice is stored at once.
  [[nodiscard]] std::size_t selectedMediaFit(const std::optional<std::string>& displayId) const;
  void chooseMediaFit(const std::optional<std::string>& displayId, std::size_t choice);

  // Whether the playlist pickers show: a field holds a list (several entries
  // one a line, or a folder of videos and pictures) or one is stored.
  [[nodiscard]] bool showsPlaylistSection() const;
  // The playlist pickers; a choice is stored at once. None for a stored
  // rotation that is not a choice.
  [[nodiscard]] std::optional<std::size_t> selectedPlaylistRotation() const;
  void choosePlaylistRotation(std::size_t choice);
  [[nodiscard]] std::size_t selectedPlaylistOrder() const;
  void choosePlaylistOrder(std::size_t choice);

  // The picker's selection; none for a stored interval that is not a choice.
  [[nodiscard]] std::optional<std::size_t> selectedReloadInterval() const;
  void chooseReloadInterval(std::size_t choice);
  void reloadNow();

  // Told after anything the pane shows may have changed: drafts, displays or
  // the stored preferences.
  [[nodiscard]] Subscription subscribe(std::function<void()> onChange) { return changes_.subscribe(std::move(onChange)); }

 private:
  [[nodiscard]] std::map<std::string, std::string> normalizedPerDisplayDrafts() const;
  void refreshDisplays();
  void followStoredAddresses();
  void changed() { changes_.set(changes_.get() + 1); }

  PreferencesProviding& preferencesProvider_;
  ScreenProviding& screens_;
  std::function<void()> reloadWallpaper_;
  WallpaperLoadStateProviding* loadStates_;
  std::string draftWallpaperAddress_;
  std::map<std::string, std::string> draftPerDisplayAddresses_;
  std::vector<ConnectedDisplay> connectedDisplays_;
  Observable<std::uint64_t> changes_{0};
  // The stored addresses the drafts were last loaded from or applied as: a
  // draft still equal to them follows a change made elsewhere (the command
  // line), one being edited keeps its text.
  std::string shownWallpaperAddress_;
  std::map<std::string, std::string> shownPerDisplayAddresses_;

  Subscription preferencesObservation_;
  Subscription screenObservation_;
  Subscription loadStateObservation_;
};

}  // namespace orvelle
