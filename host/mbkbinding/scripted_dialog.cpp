/*
 * Plays a prepared list of edits against a data source in place of a user. One showing raises the
 * show event, tries each put in order, records every property as text, and raises the OK event
 * only if OK is wanted and no put was refused. Refusals and change notifications are collected
 * during the showing and stay readable until the next one; the puts themselves are kept and
 * replayed each time.
 */
#include "host/mbkbinding/scripted_dialog.h"

namespace MbkBinding {

namespace {

// Folds ASCII letters only; other letters must match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool ParseBool(std::u16string_view text, bool* value) {
  if (SameText(text, u"1") || SameText(text, u"true") || SameText(text, u"on") || SameText(text, u"yes")) {
    *value = true;
    return true;
  }
  if (SameText(text, u"0") || SameText(text, u"false") || SameText(text, u"off") || SameText(text, u"no")) {
    *value = false;
    return true;
  }
  return false;
}

}  // namespace

std::u16string ScriptedDialog::ValueText(const BindingValue& value) {
  switch (value.kind) {
    case BindingValue::Kind::kBool: return value.flag ? u"true" : u"false";
    case BindingValue::Kind::kText: return value.text;
    case BindingValue::Kind::kItem: return value.item ? value.item->id : u"(none)";
    case BindingValue::Kind::kItemList: {
      std::u16string ids;
      // The ids are joined with single spaces: items a, b and c give "a b c", and a null list
      // gives an empty text.
      if (value.list)
        for (const BindingItem& item : *value.list) ids += (ids.empty() ? u"" : u" ") + item.id;
      return ids;
    }
    default: return u"";
  }
}

bool ScriptedDialog::ApplyPut(IDataSource& source, const std::u16string& property, const std::u16string& text) {
  // The current value is read for its kind, which decides below how the text is parsed.
  BindingValue current;
  if (!source.Get(property, &current)) {
    refusals_.push_back(property + u": no such property");
    return false;
  }
  if (!source.HasSetter(property)) {
    refusals_.push_back(property + u": read-only");
    return false;
  }
  const std::u16string enabling = source.EnablingProperty(property);
  BindingValue enabled;
  // A property counts as enabled when it names no enabling property or when that one cannot be
  // read.
  if (!enabling.empty() && source.Get(enabling, &enabled) && !enabled.flag) {
    refusals_.push_back(property + u": disabled for this setting");
    return false;
  }
  BindingValue value;
  switch (current.kind) {
    case BindingValue::Kind::kBool: {
      bool flag = false;
      if (!ParseBool(text, &flag)) {
        refusals_.push_back(property + u": not a flag: " + text);
        return false;
      }
      value = BindingValue::Bool(flag);
      break;
    }
    case BindingValue::Kind::kItem: {
      BindingValue items;
      const BindingItem* found = nullptr;
      // The text may be an item's id or its label; if several items match, the last one wins.
      // found points into the source's own list, so that list must stay unchanged until Put has
      // run.
      if (source.Get(source.ItemsProperty(property), &items) && items.list)
        for (const BindingItem& item : *items.list)
          if (SameText(item.id, text) || SameText(item.label, text)) found = &item;
      if (!found) {
        refusals_.push_back(property + u": no item " + text);
        return false;
      }
      value = BindingValue::Item(found);
      break;
    }
    // Every other kind is passed on as plain text, and Put decides whether to accept it.
    default:
      value = BindingValue::Text(text);
      break;
  }
  if (!source.Put(property, value)) {
    refusals_.push_back(property + u": refused " + text);
    return false;
  }
  return true;
}

void ScriptedDialog::TakeSnapshot(IDataSource& source) {
  snapshot_.clear();
  for (const std::u16string& name : source.PropertyNames()) {
    PropertySnapshot s;
    s.name = name;
    BindingValue value;
    if (source.Get(name, &value)) s.value = ValueText(value);
    s.readOnly = !source.HasSetter(name);
    const std::u16string enabling = source.EnablingProperty(name);
    BindingValue enabled;
    // If the enabling flag cannot be read, the snapshot keeps its default of enabled.
    if (!enabling.empty() && source.Get(enabling, &enabled)) s.enabled = enabled.flag;
    snapshot_.push_back(std::move(s));
  }
}

void ScriptedDialog::ShowDialog(std::u16string_view dialogKey, IDataSource& source) {
  shown_ = true;
  dialogKey_ = dialogKey;
  refusals_.clear();
  notifications_.clear();
  // The listener captures this dialog, so it is removed at the end of the showing; otherwise a
  // source that outlives the dialog would call into a dead object.
  source.SetChangedListener([this](std::u16string_view p) { notifications_.emplace_back(p); });
  source.RaiseEvent(showEvent_);
  bool ok = pressOk_;
  // A refused put turns OK into Cancel, but the remaining puts still run, so one showing reports
  // all refusals.
  for (const auto& [property, text] : puts_)
    if (!ApplyPut(source, property, text)) ok = false;
  // Taken before the OK event, so it shows what the user would have seen and not what the event's
  // handler changes.
  TakeSnapshot(source);
  if (ok) source.RaiseEvent(okEvent_);
  source.SetChangedListener(nullptr);
}

}  // namespace MbkBinding
