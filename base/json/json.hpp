// The strict JSON codec: records, values, readers and writers.
#pragma once

#include "base/json/codec.hpp"
#include "base/json/error.hpp"
#include "base/json/source.hpp"
#include "base/json/value.hpp"
#include "base/json/writer.hpp"
