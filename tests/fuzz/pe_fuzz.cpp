/* The PE reader and the resource rebuild on arbitrary bytes.
 *
 * Checked beyond memory safety: a refusal always says why; an image that
 * reads and may be rebuilt is rebuilt with a new UPDATE 102, and the
 * output must read again with every resource of the input (the payload
 * replaced), have a valid checksum, and rebuild to exactly itself. */
#include "tools/pe/pe_checksum.h"
#include "tools/pe/pe_image.h"
#include "tools/pe/pe_rebuild.h"
#include "tools/pe/resource_table.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

void Require(bool condition, const char *what) {
  if (condition) return;
  fprintf(stderr, "pe_fuzz: broken: %s\n", what);
  abort();
}

const ResourceKey UpdateType = ResourceKey::Name(u"UPDATE");
const ResourceKey UpdateName = ResourceKey::Id(102);

struct Read {
  std::shared_ptr<MemorySource> source;
  PeImage image;
  ResourceTable table;
};

/* Reads bytes; false with a message when refused. */
bool ReadAll(const std::vector<uint8_t> &bytes, Read *read, std::string *error) {
  read->source = std::make_shared<MemorySource>(bytes);
  return ReadPeImage(*read->source, &read->image, error) &&
         ReadResourceTable(read->source, read->image, &read->table, error);
}

std::vector<uint8_t> Rebuilt(Read &read, bool *ok) {
  MemorySink sink;
  RebuildResult result;
  std::string error;
  *ok = RebuildImage(*read.source, read.image, read.table, RebuildOptions(), sink,
                     &result, &error);
  Require(*ok || !error.empty(), "a failed rebuild says why");
  return sink.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  Read in;
  std::string error;
  if (!ReadAll(input, &in, &error)) {
    Require(!error.empty(), "a refusal says why");
    return 0;
  }
  if (!CheckRebuildable(in.image, &error)) {
    Require(!error.empty(), "a refusal says why");
    return 0;
  }
  const std::vector<uint8_t> payload = {'Q', 'P', 'K', 0, 1, 2, 3};
  in.table.Remove(UpdateType, &UpdateName);
  Resource update;
  update.type = UpdateType;
  update.name = UpdateName;
  update.data = ResourceData::Held(payload);
  in.table.rows.push_back(update);
  bool ok;
  std::vector<uint8_t> out = Rebuilt(in, &ok);
  if (!ok) return 0; /* e.g. a resource's data that cannot be read */

  Read again;
  Require(ReadAll(out, &again, &error), "the output reads");
  Require(CheckRebuildable(again.image, &error), "the output can be rebuilt");
  in.table.Sort();
  Require(again.table.rows.size() == in.table.rows.size(), "every resource is kept");
  for (size_t i = 0; i < in.table.rows.size(); i++) {
    const Resource &a = in.table.rows[i], &b = again.table.rows[i];
    Require(a.type == b.type && a.name == b.name && a.language == b.language,
            "the keys are kept, in canonical order");
    std::vector<uint8_t> x, y;
    Require(a.data.Load(&x, &error) && b.data.Load(&y, &error) && x == y,
            "the bytes are kept");
  }
  std::vector<uint8_t> zeroed = out;
  uint32_t at = again.image.pe_offset + PeCheckSum;
  uint32_t stored = Le32(&out[at]);
  for (int i = 0; i < 4; i++) zeroed[at + i] = 0;
  PeChecksum sum;
  sum.Add(zeroed.data(), zeroed.size());
  Require(sum.Value() == stored, "the checksum is right");
  std::vector<uint8_t> twice = Rebuilt(again, &ok);
  Require(ok && twice == out, "a rebuilt image rebuilds to itself");
  return 0;
}
