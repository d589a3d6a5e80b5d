#pragma once
// A domain of the server: its migrations, its demo seed and its routes, behind one object.
// A new domain is a folder under domains/ with a module and one line in modules.cpp.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <vector>

#include "core/log.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "routes/router.hpp"
#include "storage/db.hpp"
#include "storage/migration.hpp"

namespace quorvia {
class AuditLog;
class AuthService;
class Workspaces;
}  // namespace quorvia

namespace quorvia::domains {

// Services a domain publishes for others (by type); a domain reads other domains' tables
// directly but changes their records only through what they publish here.
class Registry {
 public:
  template <class T>
  void provide(T& service) {
    services_[std::type_index(typeid(T))] = &service;
  }
  template <class T>
  T* find() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second);
  }

 private:
  std::map<std::type_index, void*> services_;
};

// What every domain is given when the server starts.
struct Platform {
  const Settings& settings;
  storage::Db& db;
  Log& log;
  AuditLog& audit;
  AuthService& auth;
  Workspaces& workspaces;
  Registry& registry;
};

struct SeedMember {
  std::string user_id, membership_id, name, role;  // role: the system role type
};

// One workspace of the demo data being loaded into an empty database.
struct SeedWorkspace {
  std::string organization_id, slug;
  const nlohmann::json& data;  // this workspace's object, every domain file merged into it
  std::map<std::string, SeedMember> members;  // by lower-case email
};

class Module {
 public:
  virtual ~Module() = default;
  virtual const char* name() const = 0;
  // Numbers are global across domains: unique and without gaps (a test checks).
  virtual std::vector<storage::Migration> migrations() const { return {}; }
  // After migrations: build the stores and services, publish what others may use.
  virtual status start(Platform&) { return ok(); }
  // Once per demo workspace, in module order, inside the seed's transaction.
  virtual status seed(Platform&, SeedWorkspace&) { return ok(); }
  virtual void routes(http::Router&) {}
};

// Every domain, in start order (a domain comes after those whose services it uses).
std::vector<std::unique_ptr<Module>> all_modules();

}  // namespace quorvia::domains
