// Whole-table jobs: structure copies, record appends, table copies and emptying a table.
#include "DBFUtils/copy.hpp"

#include <string>

#include "engine/engine.hpp"

namespace tessel::dbfutils {
namespace {

// An engine instance owned by one job: created at the start, ended with every table still open
// under it however the job ends.
class JobInstance {
 public:
  JobInstance() : e_(engine::api().code4initP()) {}
  ~JobInstance() { close_data(e_); }
  JobInstance(const JobInstance&) = delete;
  JobInstance& operator=(const JobInstance&) = delete;
  TesselEngine get() const { return e_; }

 private:
  TesselEngine e_;
};

// A description array the engine allocated, released with u4freeDefault.
template <class T>
class EngineArray {
 public:
  EngineArray() = default;
  ~EngineArray() {
    if (p_) engine::api().u4freeDefault(p_);
  }
  EngineArray(const EngineArray&) = delete;
  EngineArray& operator=(const EngineArray&) = delete;
  void reset(T* p) {
    if (p_) engine::api().u4freeDefault(p_);
    p_ = p;
  }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// copy_structure's work; *created tells whether the engine made the new table.
bool make_structure(EngineText source, EngineText new_name, bool* created) {
  *created = false;
  if (new_name.view().size() > kMaxNewTableName) return false;
  const engine::Api& xb = engine::api();
  // Released after the instance has ended: the tags first, then the fields.
  EngineArray<TesselFieldInfo> fields;
  EngineArray<TesselTagInfo> tags;
  JobInstance job;
  // Replacing an existing file of the new name is the point; the instance ends with the job, so
  // the switches are not put back. Single open (the engine's default) is what lets the check
  // below recognise the source under the new name.
  xb.code4safety(job.get(), 0);
  xb.code4singleOpen(job.get(), 1);

  const TesselTable src = m_open(job.get(), source, EngineText(""));
  fields.reset(xb.d4fieldInfo(src));
  if (const TesselIndex index = xb.d4index(src, nullptr)) tags.reset(xb.i4tagInfo(index));
  // No field descriptions: the source did not open, and nothing may be made from it.
  if (!fields.get()) return true;
  // A new name that finds the source itself (the engine resolves both alike: folder, extension,
  // case) would have the engine replace the table it is copying from, records and all.
  if (const TesselTable same = xb.d4open(job.get(), new_name.c_str()))
    xb.d4close(same);
  else if (xb.code4errorCode(job.get(), -5) == TESSEL_XB_E_ALREADY_OPEN)
    return false;
  *created = xb.d4create(job.get(), new_name.c_str(), fields.get(), tags.get()) != 0;
  return true;
}

// The records of `source` appended to `new_name`, a table just made, empty, with the source's
// tags: the new table is opened for this job alone and without its index, the records are
// appended as append_from appends them, and then the tags are built once from them (the same
// entries as keeping them up to date record by record, at a fraction of the cost; nobody else
// can see the table before they are there). False, with nothing appended, when the new table
// cannot be had so (another user has it open).
bool append_then_build(EngineText source, EngineText new_name) {
  const engine::Api& xb = engine::api();
  EngineArray<TesselTagInfo> tags;  // released after the instance has ended
  JobInstance job;
  const TesselTable src = m_open(job.get(), source, EngineText(""));
  if (src == 0) return true;  // m_open has said why; nothing is appended, as by append_from
  if (const TesselIndex index = xb.d4index(src, nullptr)) tags.reset(xb.i4tagInfo(index));
  xb.code4accessMode(job.get(), 2);
  xb.code4autoOpen(job.get(), 0);
  const TesselTable dst = xb.d4open(job.get(), new_name.c_str());
  if (dst == 0) return false;
  if (xb.d4numFields(dst) < 1) return true;
  for (int32_t code = xb.d4top(src); code == 0; code = xb.d4skip(src, 1)) append_record(src, dst);
  if (tags.get() && tags.get()->name) xb.i4create(dst, nullptr, tags.get());
  return true;
}

}  // namespace

bool copy_structure(EngineText source, EngineText new_name) {
  bool created = false;
  return make_structure(source, new_name, &created);
}

bool append_from(EngineText source, EngineText target) {
  const engine::Api& xb = engine::api();
  JobInstance job;
  const TesselTable src = m_open(job.get(), source, EngineText(""));
  const TesselTable dst = m_open(job.get(), target, EngineText(""));
  if (src == 0 || dst == 0) return false;
  if (xb.d4numFields(dst) < 1) return false;

  bool every_append = true;
  int32_t code = xb.d4top(src);
  while (code == 0) {
    if (append_record(src, dst) != 0) every_append = false;
    code = xb.d4skip(src, 1);
  }
  return every_append && code == TESSEL_XB_EOF;
}

int32_t append_record(TesselTable source, TesselTable target) {
  const engine::Api& xb = engine::api();
  const int16_t n = xb.d4numFields(target);
  if (n < 1) return n;
  xb.d4appendStart(target, 0);
  // The engine's text lives until its next call on the source table (which may be the target):
  // each value is copied out before anything else is asked.
  std::string value;
  for (int16_t j = 1; j <= n; ++j) {
    const TesselField to = xb.d4fieldJ(target, j);
    const TesselField from = xb.d4fieldJ(source, j);
    // A NULL stays NULL where the target field may hold one; elsewhere it is written as the
    // empty text it reads as.
    if (xb.f4null(from) == 1 && xb.f4assignNull(to) == 0) continue;
    int32_t length = 0;
    const char* text = xb.f4memoBytes(from, &length);
    value.assign(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
    xb.f4memoAssignN(to, value.data(), static_cast<uint32_t>(value.size()));
  }
  return xb.d4append(target);
}

void copy_table(EngineText source, EngineText new_name) {
  bool created = false;
  if (!make_structure(source, new_name, &created)) return;
  if (created && append_then_build(source, new_name)) return;
  append_from(source, new_name);
}

bool zap(EngineText name) {
  const engine::Api& xb = engine::api();
  const TesselEngine e = xb.code4initP();
  bool closed = false;
  if (const TesselTable t = xb.d4open(e, name.c_str())) {
    xb.d4zap(t, 1, xb.d4recCountDo(t));
    closed = xb.d4close(t) == 0;
  }
  if (e != 0) xb.code4initUndoP(e);
  return closed;
}

}  // namespace tessel::dbfutils
