// libsasl2, the SASL library that libldap is built with, started with none
// of its plugins: nwclient binds by simple bind or not at all.
#pragma once

// Starts libsasl2 for clients, loading no plugin, before libldap would start
// it with every plugin of its folder. Comes before any use of libldap.
void StartSaslWithoutPlugins();
