#pragma once
// Application identity, fixed at build time.
#ifndef QUORVIA_VERSION
#error "QUORVIA_VERSION is set by the build from package.json"
#endif

namespace quorvia::identity {

inline constexpr const char* kProductName = "Quorvia";
inline constexpr const char* kVersion = QUORVIA_VERSION;
inline constexpr const char* kApplicationId = "com.kestrelon.quorvia";
inline constexpr const char* kDescription = "Quorvia desktop application";
inline constexpr const char* kCompany = "Kestrelon";

inline constexpr const char* kWindowLabel = "main";
inline constexpr const char* kWindowTitle = "Quorvia";
inline constexpr int kInitialWidth = 1440;
inline constexpr int kInitialHeight = 900;
inline constexpr int kMinWidth = 960;
inline constexpr int kMinHeight = 600;

// The interface is served under this scheme and host; its origin is "quorvia://app".
inline constexpr const char* kScheme = "quorvia";
inline constexpr const char* kInterfaceOrigin = "quorvia://app";
inline constexpr const char* kEntryUrl = "quorvia://app/index.html";

inline constexpr const char* kDatabaseUrl = "sqlite:cache.db";
inline constexpr const char* kDatabaseFile = "cache.db";

}  // namespace quorvia::identity
