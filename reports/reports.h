// Reports and exports: nothing is built here yet.
#pragma once
