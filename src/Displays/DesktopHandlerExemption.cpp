/*
 * Adds our name to a desktop program's ignore list and takes it out again, keeping the names it
 * added in the defaults database as a JSON array. addOurName writes that record before it changes
 * the list; removeOurName reads the record, erases one matching list entry for each recorded name,
 * and clears the record only once the list has been written. A run that ends between those steps
 * leaves a record that the next removeOurName acts on.
 */
#include "Displays/DesktopHandlerExemption.h"

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "Foundation/JsonReader.h"

namespace orvelle {

DesktopHandlerExemption::DesktopHandlerExemption(std::unique_ptr<DesktopHandlerList> list, UserDefaults& defaults,
                                                 std::string ourName)
    : list_(std::move(list)), defaults_(defaults), ourName_(std::move(ourName)) {}

std::vector<std::string> DesktopHandlerExemption::recordedNames() const {
  // A missing or empty value means nothing was recorded.
  const auto data = defaults_.dataForKey(std::string(addedDesktopHandlersDefaultsKey));
  if (!data || data->empty()) return {};
  const auto document = parseJsonDocument(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  std::vector<std::string> names;
  // Non-string and empty entries are dropped; a JSON null or an unparsable value gives no names
  // without a log line.
  if (document && document->is_array()) {
    for (const auto& name : *document) {
      if (name.is_string() && !name.get<std::string>().empty()) names.push_back(name.get<std::string>());
    }
  } else if (document && !document->is_null()) {
    log_.error("the record of names added to " + list_->description() + " is not a list of names; it is ignored");
  }
  return names;
}

void DesktopHandlerExemption::record(const std::vector<std::string>& names) {
  // record({}) stores "[]", which recordedNames reads back as no names.
  const std::string text = nlohmann::json(names).dump();
  defaults_.setData(std::string(addedDesktopHandlersDefaultsKey), std::vector<std::uint8_t>(text.begin(), text.end()));
}

void DesktopHandlerExemption::addOurName() {
  auto names = list_->read();
  if (!names) {
    log_.error("could not read " + list_->description() + "; its desktop may take the wallpaper for another desktop");
    return;
  }
  const bool covered = std::any_of(names->begin(), names->end(),
                                   [&](const std::string& name) { return list_->covers(name, ourName_); });
  // When any entry already covers us, nothing is added or recorded.
  if (covered) return;
  auto recorded = recordedNames();
  // Written down before the list changes: a run killed in between is still tidied up.
  if (std::find(recorded.begin(), recorded.end(), ourName_) == recorded.end()) {
    recorded.push_back(ourName_);
    record(recorded);
  }
  // Appended at the end, which removeOurName relies on when it searches from the back.
  names->push_back(ourName_);
  // After a failed write the record still holds our name; removeOurName then finds no entry to
  // erase and clears the record.
  if (!list_->write(*names)) {
    log_.error("could not add " + ourName_ + " to " + list_->description() +
               "; its desktop may take the wallpaper for another desktop");
    return;
  }
  log_.info("added " + ourName_ + " to " + list_->description() + " until Orvelle quits");
}

void DesktopHandlerExemption::removeOurName() {
  const auto recorded = recordedNames();
  // With nothing recorded there is nothing of ours, so the list is not even read.
  if (recorded.empty()) return;
  auto names = list_->read();
  if (!names) {
    log_.error("could not read " + list_->description() + " to take out " + ourName_ + "; tried again at the next start");
    return;
  }
  bool changed = false;
  for (const auto& added : recorded) {
    // One entry for each one added, the last (ours went to the end): a copy
    // the person put there stays.
    if (auto found = std::find(names->rbegin(), names->rend(), added); found != names->rend()) {
      // std::next(found).base() is the forward iterator of the element found. Example: names [a,
      // ours, b, ours] with ours recorded leaves [a, ours, b].
      names->erase(std::next(found).base());
      changed = true;
    }
  }
  // When nothing matched, no write happens but the record is still cleared; a failed write keeps
  // it for the next start.
  if (changed && !list_->write(*names)) {
    log_.error("could not take " + ourName_ + " out of " + list_->description() + "; tried again at the next start");
    return;
  }
  // Cleared only once the list no longer holds what was added.
  record({});
  if (changed) log_.info("took " + ourName_ + " out of " + list_->description() + " again");
}

}  // namespace orvelle
