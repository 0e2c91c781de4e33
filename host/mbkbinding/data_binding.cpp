/*
 * Holds the process-wide state of data binding, a registry of data-source factories and one
 * presenter pointer, and resolves data sources for a context. A request goes to the context's own
 * cache, then to the registry, then to the factory found there, and the context keeps what that
 * makes. Registry and presenter slot only borrow their pointers.
 */
#include "host/mbkbinding/data_binding.h"

#include <atomic>
#include <mutex>

namespace MbkBinding {

namespace {

// The application object's one user-interface manager.
std::atomic<IDialogPresenter*> applicationPresenter{nullptr};

class Registrar final : public IDataSourceRegistrar {
 public:
  bool Register(IDataSourceFactory* factory) override {
    if (!factory) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace leaves an existing entry alone, so registering the same factory twice succeeds,
    // while a second factory under a taken name gets false.
    auto [it, inserted] = factories_.emplace(factory->TypeName(), factory);
    return inserted || it->second == factory;
  }
  void Unregister(IDataSourceFactory* factory) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Searched by pointer, not by type name, so a factory that was refused cannot remove the one
    // holding its name.
    for (auto it = factories_.begin(); it != factories_.end(); ++it)
      if (it->second == factory) {
        factories_.erase(it);
        return;
      }
  }
  IDataSourceFactory* Find(std::u16string_view typeName) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = factories_.find(typeName);
    return it == factories_.end() ? nullptr : it->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::u16string, IDataSourceFactory*, std::less<>> factories_;
};

}  // namespace

IDataSource::~IDataSource() = default;
IDataSourceFactory::~IDataSourceFactory() = default;
IDataSourceRegistrar::~IDataSourceRegistrar() = default;

IDataSourceRegistrar& GetDataSourceRegistrar() {
  // Never destroyed: a module may remove its factories while the process
  // exits, after the statics of this library are gone.
  static Registrar* registrar = new Registrar;
  return *registrar;
}

std::shared_ptr<IDataSource> DataContext::FindDataSource(std::u16string_view typeName) {
  if (auto it = byType_.find(typeName); it != byType_.end()) return it->second;
  IDataSourceFactory* factory = GetDataSourceRegistrar().Find(typeName);
  if (!factory) return nullptr;
  // Find has released the registry lock by now, so Create may itself use the registrar. A null
  // result is not cached, and the next request asks the factory again.
  std::shared_ptr<IDataSource> source = factory->Create(*this);
  if (!source) return nullptr;
  byType_.emplace(std::u16string(typeName), source);
  sources_.push_back(source);
  return source;
}
IDialogPresenter::~IDialogPresenter() = default;

void SetApplicationDialogPresenter(IDialogPresenter* presenter) { applicationPresenter.store(presenter); }
IDialogPresenter* GetApplicationDialogPresenter() { return applicationPresenter.load(); }

std::unique_ptr<DataContext> OpenDataContext(std::u16string_view name) {
  // The presenter is read once here; a context already open keeps the old one when the
  // application's presenter changes.
  return std::make_unique<DataContext>(std::u16string(name), GetApplicationDialogPresenter());
}

}  // namespace MbkBinding
