# Every harness: orbalen_fuzz_harness(name SOURCES ... [LIBS ...] [SEEDS ...] [LIGHT]),
# included by the fuzzing project (fuzz/CMakeLists.txt) and by the dev
# build's replay tests (fuzz/replay/CMakeLists.txt), each with its own
# orbalen_fuzz_harness. Paths are relative to fuzz/; orbalen_root is the
# repository.
set(orbalen_import ${orbalen_root}/vault_core/import)

# ---- mDNS packets from the local network --------------------------------------
orbalen_fuzz_harness(dns_message SOURCES harness/dns_message.cpp SEEDS dns_message)

# ---- The JSON codec: plain values and each record family ---------------------
orbalen_fuzz_harness(json_value SOURCES harness/json_value.cpp
  SEEDS json account_file key_slot_file item_record manifest_record vault_doc item_payload manifest_payload)
orbalen_fuzz_harness(json_item_record SOURCES harness/json_item_record.cpp SEEDS item_record)
orbalen_fuzz_harness(json_item_payload SOURCES harness/json_item_payload.cpp SEEDS item_payload)
orbalen_fuzz_harness(json_manifest SOURCES harness/json_manifest.cpp SEEDS manifest_payload)
orbalen_fuzz_harness(json_key_slot SOURCES harness/json_key_slot.cpp SEEDS key_slot_file)
orbalen_fuzz_harness(json_account SOURCES harness/json_account.cpp SEEDS account_file)
orbalen_fuzz_harness(json_vault_doc SOURCES harness/json_vault_doc.cpp SEEDS vault_doc)

# ---- Foreign export records ---------------------------------------------------
# The readers need only the JSON codec, so they are built from their own
# sources on base alone.
orbalen_fuzz_harness(import_one_pux LIGHT SOURCES harness/import_one_pux.cpp ${orbalen_import}/one_pux/records.cpp
  LIBS base)
orbalen_fuzz_harness(import_bitwarden LIGHT SOURCES harness/import_bitwarden.cpp
  ${orbalen_import}/bitwarden/records.cpp LIBS base)
orbalen_fuzz_harness(import_cxf LIGHT SOURCES harness/import_cxf.cpp ${orbalen_import}/cxf/records.cpp LIBS base)
orbalen_fuzz_harness(import_one_pif LIGHT SOURCES harness/import_one_pif.cpp ${orbalen_import}/one_pif/convert.cpp
  ${orbalen_import}/one_pux/records.cpp LIBS base SEEDS json)

# The 1PUX archive opened whole (libzip, limits, the document) and 1PIF
# records taken through the conversion, on the vault library.
orbalen_fuzz_harness(import_one_pux_bundle SOURCES harness/import_one_pux_bundle.cpp)
orbalen_fuzz_harness(import_one_pif_text SOURCES harness/import_one_pif_text.cpp)

# The Bitwarden, Credential Exchange and LastPass imports through their
# conversions, against a store that checks each payload and keeps nothing.
orbalen_fuzz_harness(import_bitwarden_json SOURCES harness/import_bitwarden_json.cpp)
orbalen_fuzz_harness(import_cxf_json SOURCES harness/import_cxf_json.cpp)
orbalen_fuzz_harness(import_lastpass_csv SOURCES harness/import_lastpass_csv.cpp)

# The CSV reader every CSV import shares, and KeePass files: the outer header
# (and gzip) as read before the key is asked for, the XML once decrypted.
orbalen_fuzz_harness(csv_records LIGHT SOURCES harness/csv_records.cpp LIBS base)
orbalen_fuzz_harness(kdbx_header SOURCES harness/kdbx_header.cpp SEEDS kdbx_header)
orbalen_fuzz_harness(kdbx_document SOURCES harness/kdbx_document.cpp SEEDS kdbx_document)
# An entry's SSH agent settings (an XML attachment, UTF-16 or UTF-8).
orbalen_fuzz_harness(kdbx_agent_settings SOURCES harness/kdbx_agent_settings.cpp SEEDS kdbx_agent_settings)

# ---- The local socket: frames as the server reads them, requests as it decodes them
orbalen_fuzz_harness(socket_frames SOURCES harness/socket_frames.cpp)
orbalen_fuzz_harness(socket_request SOURCES harness/socket_request.cpp SEEDS json)

# ---- The browser's native messaging host: frames from the browser, each
# prepared for the desktop program
orbalen_fuzz_harness(native_messages LIGHT SOURCES harness/native_messages.cpp LIBS native_host_core)

# ---- `orbalen mcp`: JSON-RPC lines from an AI client
orbalen_fuzz_harness(mcp_messages LIGHT SOURCES harness/mcp_messages.cpp LIBS cli_mcp)

# ---- Sync peers: WebDAV replies, LAN sync requests
orbalen_fuzz_harness(webdav_multistatus SOURCES harness/webdav_multistatus.cpp)
orbalen_fuzz_harness(lan_request SOURCES harness/lan_request.cpp)
orbalen_fuzz_harness(lan_router SOURCES harness/lan_router.cpp)
orbalen_fuzz_harness(sync_replies SOURCES harness/sync_replies.cpp SEEDS sync_replies)
orbalen_fuzz_harness(oauth_replies SOURCES harness/oauth_replies.cpp SEEDS oauth_replies)
orbalen_fuzz_harness(cloud_listings SOURCES harness/cloud_listings.cpp SEEDS cloud_listings)

# ---- LAN pairing: the two-step exchange a server with an open window answers
orbalen_fuzz_harness(lan_pairing SOURCES harness/lan_pairing.cpp)

# ---- The relay between one account's devices: its records and envelopes
orbalen_fuzz_harness(relay_envelopes SOURCES harness/relay_envelopes.cpp)

# ---- Passkeys: the relying party, origin, clientDataJSON and ids the browser sends
orbalen_fuzz_harness(passkey_browser SOURCES harness/passkey_browser.cpp)

# ---- The AI inbox: queued writes and parked saves, as opened after an unlock
orbalen_fuzz_harness(ai_inbox SOURCES harness/ai_inbox.cpp)

# ---- Share envelopes pasted by a receiver
orbalen_fuzz_harness(share_envelope SOURCES harness/share_envelope.cpp SEEDS share_envelope)

# ---- `orbalen run --env-file`: .env text
orbalen_fuzz_harness(env_file LIGHT SOURCES harness/env_file.cpp LIBS cli_front)

# ---- Other readers -----------------------------------------------------------
orbalen_fuzz_harness(bridge_wire SOURCES harness/bridge_wire.cpp $<TARGET_OBJECTS:safecore_wire_table>
  LIBS orbalen_fuzz_ui_codec SEEDS bridge_wire)
orbalen_fuzz_harness(ssh_key SOURCES harness/ssh_key.cpp SEEDS ssh_key)
orbalen_fuzz_harness(otpauth SOURCES harness/otpauth.cpp SEEDS otpauth)
orbalen_fuzz_harness(backup_file SOURCES harness/backup_file.cpp SEEDS backup_file backup_inner)

# ---- The files of the data folder, read as unlock and listing read them -------
orbalen_fuzz_harness(item_file SOURCES harness/item_file.cpp SEEDS item_file)
orbalen_fuzz_harness(manifest_file SOURCES harness/manifest_file.cpp SEEDS manifest_file)
orbalen_fuzz_harness(key_slot_file SOURCES harness/key_slot_file.cpp SEEDS key_slot_file)
orbalen_fuzz_harness(account_file SOURCES harness/account_file.cpp SEEDS account_file)
orbalen_fuzz_harness(vault_doc_file SOURCES harness/vault_doc_file.cpp SEEDS vault_doc)
# The site icons' ICO reader, with the image code it lives in.
find_package(Qt6 REQUIRED COMPONENTS Gui)
find_package(ZLIB REQUIRED)
orbalen_fuzz_harness(favicon_ico LIGHT SOURCES harness/favicon_ico.cpp ${orbalen_root}/app_core/services/favicon_images.cpp
  LIBS Qt6::Gui ZLIB::ZLIB)
