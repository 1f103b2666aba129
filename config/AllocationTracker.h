// Accounting of live objects by type name and address, for the objects whose
// lifetime spans host callbacks (file-system nodes, logs, server objects).
// LogMemoryReport writes its report to the log at chosen points.
#pragma once

#include <map>
#include <string>

class AllocationTracker {
 public:
  // The process's tracker.
  static AllocationTracker& Instance();

  // Counts one more object of type `name` (when non-empty) and records the
  // object at `address` (when non-null) as the name, ": " and the detail.
  void Add(const std::string& name, const void* address, const std::string& detail);
  // Counts one object of type `name` less and forgets `address`.
  void Remove(const std::string& name, const void* address);
  // The counts of live types, then the live objects ordered by description;
  // empty when nothing is alive or the tracker is disabled.
  std::string Report() const;

  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 private:
  bool enabled_ = true;
  std::map<std::string, int> counts_;
  std::map<const void*, std::string> objects_;
};
