#pragma once

#include <curl/curl.h>

namespace net {

// The libcurl functions the client calls. The library is opened when the first request is made,
// not at the program's start: with the TLS, Kerberos, LDAP and SSH libraries it loads, it cost
// every start of the program about 12 M instructions and 30 libraries before the first page,
// for a connection that most sessions make later or never.
struct CurlApi {
  decltype(&::curl_version) version;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_free) free_text;
};

// The library, opened and initialised once from whichever thread asks first; null when it
// cannot be opened or lacks a function (the requests then get no answer).
const CurlApi* curl_api();

}  // namespace net
