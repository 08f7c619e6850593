# Checks the update build settings. Included by the build, and run alone by the tests:
#   cmake -DVARNOKE_UPDATE_URL_PREFIX=... -DVARNOKE_UPDATE_PUBLIC_KEY=... -DVARNOKE_UPDATE_SIGNING_PREFIX=... -P this
# All three unset: updates are off. All three set: each must be well formed. Anything else stops.
# Sets VARNOKE_UPDATES_ON, and VARNOKE_UPDATE_URL_FORM, the one form of the address that the
# program checks again (written without {n} counts, which CMake's expressions lack).

# https://host or https://host:port, the port 1 to 65535 without leading zeros.
set(VARNOKE_UPDATE_URL_FORM "^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:(6553[0-5]|655[0-2][0-9]|65[0-4][0-9][0-9]|6[0-4][0-9][0-9][0-9]|[1-5][0-9][0-9][0-9][0-9]|[1-9][0-9]?[0-9]?[0-9]?))?$")

set(_given 0)
foreach(_v VARNOKE_UPDATE_URL_PREFIX VARNOKE_UPDATE_PUBLIC_KEY VARNOKE_UPDATE_SIGNING_PREFIX)
  if(NOT "${${_v}}" STREQUAL "")
    math(EXPR _given "${_given} + 1")
  endif()
endforeach()

if(_given EQUAL 0)
  set(VARNOKE_UPDATES_ON 0)
elseif(NOT _given EQUAL 3)
  message(FATAL_ERROR "Update settings: set all of VARNOKE_UPDATE_URL_PREFIX, VARNOKE_UPDATE_PUBLIC_KEY and "
                      "VARNOKE_UPDATE_SIGNING_PREFIX, or none of them (updates are then off).")
else()
  if(NOT VARNOKE_UPDATE_URL_PREFIX MATCHES "${VARNOKE_UPDATE_URL_FORM}")
    message(FATAL_ERROR "VARNOKE_UPDATE_URL_PREFIX must read https://host or https://host:port (a port from 1 to "
                        "65535, no leading zeros), without a path: \"${VARNOKE_UPDATE_URL_PREFIX}\"")
  endif()
  if(NOT VARNOKE_UPDATE_PUBLIC_KEY MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "VARNOKE_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits (an Ed25519 public key)")
  endif()
  string(LENGTH "${VARNOKE_UPDATE_PUBLIC_KEY}" _key_length)
  if(NOT _key_length EQUAL 64)
    message(FATAL_ERROR "VARNOKE_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits, not ${_key_length}")
  endif()
  if(VARNOKE_UPDATE_PUBLIC_KEY MATCHES "^0+$")
    message(FATAL_ERROR "VARNOKE_UPDATE_PUBLIC_KEY must not be all zeros")
  endif()
  string(LENGTH "${VARNOKE_UPDATE_SIGNING_PREFIX}" _prefix_length)
  if(NOT _prefix_length EQUAL 17 OR NOT VARNOKE_UPDATE_SIGNING_PREFIX MATCHES "^[ -~]+$")
    message(FATAL_ERROR "VARNOKE_UPDATE_SIGNING_PREFIX must be 17 printable ASCII characters "
                        "(the program adds the line feed)")
  endif()
  set(VARNOKE_UPDATES_ON 1)
endif()
