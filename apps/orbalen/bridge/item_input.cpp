#include "apps/orbalen/bridge/item_input.hpp"

namespace apps::orbalen::bridge {

ItemInput item_input_from(const ItemDetail& detail) {
  ItemInput input;
  input.title = detail.summary.title;
  input.subtitle = detail.summary.subtitle;
  input.favorite = detail.summary.favorite;
  input.tags = detail.summary.tags;
  input.security = detail.security;
  input.body = detail.body;
  input.custom_fields = detail.custom_fields;
  return input;
}

}  // namespace apps::orbalen::bridge
