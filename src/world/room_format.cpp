#include "world/room_format.hpp"
