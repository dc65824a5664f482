#pragma once
// Every declaration of the journal's databases at once, for code that
// included them from one header before they were divided: the schema
// (schema.h), the connections (connection.h), SQLite (sqlite.h, its readers
// in reading.h) and PostgreSQL (postgres.h).  New code includes the header
// of what it uses.

#include "journal/connection.h"
#include "journal/postgres.h"
#include "journal/reading.h"
#include "journal/schema.h"
#include "journal/sqlite.h"
