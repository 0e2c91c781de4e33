// The host's data binding as a dialog sees it: a data source publishes named
// properties (texts, flags, items of item lists) with getters and setters,
// raises a notification when one changes, and answers the dialog's events.
// The host's user-interface manager shows a dialog bound to a data source;
// this stand-in has no windows, only the presenter a host installs.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/mbkutils/host_api.h"

namespace MbkBinding {

struct BindingItem {
  std::u16string id;
  std::u16string label;
  int32_t value = 0;  // what the item stands for in the data source
};
using BindingItemList = std::vector<BindingItem>;

struct BindingValue {
  enum class Kind { kNone, kBool, kText, kItem, kItemList };
  Kind kind = Kind::kNone;
  bool flag = false;
  std::u16string text;                     // kText, and the option id of an option
  const BindingItem* item = nullptr;       // kItem; null: no item selected
  const BindingItemList* list = nullptr;   // kItemList

  static BindingValue Bool(bool v) {
    BindingValue b;
    b.kind = Kind::kBool;
    b.flag = v;
    return b;
  }
  static BindingValue Text(std::u16string v) {
    BindingValue b;
    b.kind = Kind::kText;
    b.text = std::move(v);
    return b;
  }
  static BindingValue Item(const BindingItem* v) {
    BindingValue b;
    b.kind = Kind::kItem;
    b.item = v;
    return b;
  }
  static BindingValue List(const BindingItemList* v) {
    BindingValue b;
    b.kind = Kind::kItemList;
    b.list = v;
    return b;
  }
};

class HOST_API IDataSource {
 public:
  virtual ~IDataSource();
  // The properties in the order a dialog lays them out.
  virtual std::vector<std::u16string> PropertyNames() const = 0;
  virtual bool HasSetter(std::u16string_view name) const = 0;
  // The flag property that enables name for editing; empty: always enabled.
  virtual std::u16string EnablingProperty(std::u16string_view name) const = 0;
  // The item-list property whose items name's value is one of; empty: none.
  virtual std::u16string ItemsProperty(std::u16string_view name) const = 0;
  // False for a property the source does not have (or, for Put, cannot set).
  virtual bool Get(std::u16string_view name, BindingValue* value) = 0;
  virtual bool Put(std::u16string_view name, const BindingValue& value) = 0;
  // The dialog's events, by name; false for an event the source lacks.
  virtual bool RaiseEvent(std::u16string_view event) = 0;

  using ChangedListener = std::function<void(std::u16string_view property)>;
  void SetChangedListener(ChangedListener listener) { listener_ = std::move(listener); }

 protected:
  void NotifyPropertyChanged(std::u16string_view property) const {
    if (listener_) listener_(property);
  }

 private:
  ChangedListener listener_;
};

// The user-interface manager: shows the dialog of a resource key bound to a
// data source and returns when the user closed it.
class HOST_API IDialogPresenter {
 public:
  virtual ~IDialogPresenter();
  virtual void ShowDialog(std::u16string_view dialogKey, IDataSource& source) = 0;
};

class DataContext;

// Makes the data sources of one type on request; a module registers its
// factories when it loads and removes them before it unloads.
class HOST_API IDataSourceFactory {
 public:
  virtual ~IDataSourceFactory();
  // The name by which the data source is found in a data context.
  virtual std::u16string TypeName() const = 0;
  // A new data source whose provider is context; null when none was made.
  virtual std::shared_ptr<IDataSource> Create(DataContext& context) = 0;
};

// The application's registry of data-source factories by type name. It
// only borrows the factories: each must be removed before it dies.
class HOST_API IDataSourceRegistrar {
 public:
  virtual ~IDataSourceRegistrar();
  // False when another factory already holds the type name.
  virtual bool Register(IDataSourceFactory* factory) = 0;
  virtual void Unregister(IDataSourceFactory* factory) = 0;
  // Null when no factory holds the name.
  virtual IDataSourceFactory* Find(std::u16string_view typeName) = 0;
};

HOST_API IDataSourceRegistrar& GetDataSourceRegistrar();

// A data context: a name under a parent, the data sources added to it, and
// the user-interface manager of the application (null when it has none).
class HOST_API DataContext {
 public:
  DataContext(std::u16string name, IDialogPresenter* ui) : name_(std::move(name)), ui_(ui) {}
  const std::u16string& Name() const { return name_; }
  IDialogPresenter* UiManager() const { return ui_; }
  void Add(std::shared_ptr<IDataSource> source) { sources_.push_back(std::move(source)); }
  // The context's data source of a registered type, made by its factory on
  // first request and kept by the context; null when no factory holds the
  // name or it made nothing.
  std::shared_ptr<IDataSource> FindDataSource(std::u16string_view typeName);

 private:
  std::u16string name_;
  IDialogPresenter* ui_;
  std::vector<std::shared_ptr<IDataSource>> sources_;
  std::map<std::u16string, std::shared_ptr<IDataSource>, std::less<>> byType_;
};

// The application object's user-interface manager; a host without one
// (unattended use) leaves it null.
HOST_API void SetApplicationDialogPresenter(IDialogPresenter* presenter);
HOST_API IDialogPresenter* GetApplicationDialogPresenter();
// Opens a data context under the application's parent context.
HOST_API std::unique_ptr<DataContext> OpenDataContext(std::u16string_view name);

}  // namespace MbkBinding
