/*
 * Turns an FfiError into reply bytes in the caller's Writer. write_error_reply puts the kind byte
 * first, then encode_ffi_error appends the tag, the fields of the variant held and the cause. The
 * bytes carry no names, so tag, field order and cause position must change together with the
 * reader on the other side.
 */
#include "safecore/bridge/reply.hpp"
#include "base/overloaded.hpp"

namespace safecore::bridge {

namespace {

using base::Overloaded;

}  // namespace

void encode_ffi_error(Writer& writer, const FfiError& error) {
  writer.write_tag(error.tag());
  // A variant named here takes its own lambda, since an exact non-template match beats the generic
  // one at the end. A variant with fields but no lambda still compiles and sends its tag alone.
  std::visit(Overloaded{
                 [&](const FfiError::UnsupportedSchema& e) { writer.write_u16(e.version); },
                 [&](const FfiError::SchemaTooOld& e) { writer.write_u16(e.version); },
                 [&](const FfiError::VersionConflict& e) {
                   // Stored 3 and expected 5 go out as 03 00 00 00 05 00 00 00.
                   writer.write_u32(e.stored);
                   writer.write_u32(e.expected);
                 },
                 [&](const FfiError::Corrupted& e) { writer.write_text(e.text); },
                 [&](const FfiError::InvalidInput& e) { writer.write_text(e.text); },
                 [&](const FfiError::Io& e) { writer.write_text(e.text); },
                 [&](const FfiError::Unavailable& e) { writer.write_text(e.text); },
                 [&](const FfiError::RemoteIndexLost& e) { writer.write_u64(e.version); },
                 [&](const FfiError::Internal& e) { writer.write_text(e.text); },
                 [&](const FfiError::SyncStoreUnreadable& e) { writer.write_text(e.path); },
                 [&](const FfiError::DiskFailed& e) { writer.write_text(e.item); },
                 [&](const FfiError::SharedVaultRemoved& e) {
                   write_list(writer, e.unsynced_titles, [](Writer& out, const std::string& t) { out.write_text(t); });
                 },
                 [](const auto&) {},  // variants without fields: the tag alone
             },
             error.value());
  // The cause, by its position in the error table.
  writer.write_u8(static_cast<std::uint8_t>(error.cause()));
}

void write_error_reply(Writer& reply, const FfiError& error) {
  reply.write_u8(static_cast<std::uint8_t>(ReplyKind::Error));
  encode_ffi_error(reply, error);
}

}  // namespace safecore::bridge
