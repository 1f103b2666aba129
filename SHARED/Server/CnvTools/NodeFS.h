// The file-system node tree: folders and files that the plug-in makes on disk
// and must remove again (log folders, the server's temporary files, the
// target folders of a folder conversion). A node knows its name, its parent
// folder and whether it is kept; it is created, asked for and removed on disk
// only on request, and a folder removes its registered children with it.
// Nodes never scan the disk: a tree holds exactly the nodes the program built.
// Problems are logged through WriteLog and answered with false.
//
// Folders do not own their children: a folder must outlive the nodes that
// name it as parent, and a registered child must outlive its folder's Remove.
//
// Instantiated over std::string (all classes) and over
// std::basic_string<unsigned char> (no file class there).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

template <class TStr>
class ct_Folder;

template <class TStr>
class INodeFS {
 public:
  virtual bool Create() = 0;
  virtual bool Remove() = 0;
  // Answers the value set.
  virtual bool SetKeep(bool keep) = 0;
  virtual bool IsKept() const = 0;
  // With `typeCheck`, the entry must also be of the node's kind.
  virtual bool Exists(bool typeCheck) const = 0;
  virtual ~INodeFS() = default;

  INodeFS(const INodeFS&) = delete;
  INodeFS& operator=(const INodeFS&) = delete;

 protected:
  INodeFS() = default;
};

template <class TStr>
class NodeFSBase : public INodeFS<TStr> {
 public:
  // A node in `parent` (which may be null); it inherits the parent's keep flag.
  NodeFSBase(const TStr& name, ct_Folder<TStr>* parent);
  // A node in the folder named by `folderPath` (the temporary folder when it
  // is empty): a folder object is made, and owned, for every step of the path.
  NodeFSBase(const TStr& name, const TStr& folderPath, bool keep);
  // Deletes the owned folder objects; never touches the disk.
  ~NodeFSBase() override;

  bool SetKeep(bool keep) override;
  bool IsKept() const override { return keep_; }

  TStr GetName() const { return name_; }
  ct_Folder<TStr>* GetParent() const { return parent_; }
  // Sets the pointer only; the parent's maps are left alone.
  void SetParent(ct_Folder<TStr>* parent) { parent_ = parent; }
  // The names from the top of the chain down to this node.
  std::vector<TStr> GetPathComponents() const;
  // The ancestors' names joined with '\'.
  TStr GetParentPath() const;
  // The node's path; a node without a parent (the drive at the top of a
  // chain) answers its name.
  TStr GetPath() const;

  // Nodes compare by their path components, byte for byte.
  bool operator==(const NodeFSBase& other) const;
  bool operator<(const NodeFSBase& other) const;
  bool operator>(const NodeFSBase& other) const;

 protected:
  // Only a node with a parent has a path on disk to create, ask or remove.
  bool HasDiskPath() const { return parent_ != nullptr; }

 private:
  TStr name_;
  bool keep_ = false;
  ct_Folder<TStr>* parent_ = nullptr;
  // The folder objects made from a folder path, deepest first.
  std::vector<std::unique_ptr<ct_Folder<TStr>>> ownedAncestors_;
};

template <class TStr>
class ct_File : public NodeFSBase<TStr> {
 public:
  // With `create`, the file is made on disk holding one time-stamp line.
  // The file enters `parent` whether or not it was created.
  ct_File(const TStr& name, ct_Folder<TStr>* parent, bool create);

  bool Create() override;
  bool Remove() override;
  bool Exists(bool typeCheck) const override;
};

template <class TStr>
class ct_Folder : public NodeFSBase<TStr> {
 public:
  // A folder in `parent`, which it enters whether or not it was created.
  ct_Folder(const TStr& name, ct_Folder* parent, bool create);
  // A folder in the folder named by `folderPath`; it enters no map.
  ct_Folder(const TStr& name, const TStr& folderPath, bool create, bool keep);

  bool Create() override;
  // Removes the registered subtree, then the folder itself; the maps are
  // emptied (their nodes are not deleted).
  bool Remove() override;
  // Sets the flag on the registered subtree too.
  bool SetKeep(bool keep) override;
  bool Exists(bool typeCheck) const override;

  // Registers a child by name; false when the name is taken.
  bool AddFile(NodeFSBase<TStr>* file);
  bool AddFolder(ct_Folder* folder);
  ct_Folder* FindFolder(const TStr& name) const;
  // Creates the registered folders between the nearest existing ancestor and
  // this folder, then this folder.
  bool CreateMissingFolders();

 private:
  std::map<TStr, NodeFSBase<TStr>*> files_;
  std::map<TStr, ct_Folder*> folders_;
};

template <class TStr>
using t_Folder = ct_Folder<TStr>;
