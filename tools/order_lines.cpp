/*
 * Splits the line at blanks and reads each item through its own stream; an item that ends after
 * its target keeps strength 1.
 */
#include "tools/order_lines.h"

#include <sstream>

std::vector<TowOrderSpec> ParseOrderLine(const std::string& line) {
  std::vector<TowOrderSpec> orders;
  std::istringstream in(line);
  std::string item;
  while (in >> item) {
    TowOrderSpec order;
    char sep = 0;
    std::istringstream one(item);
    one >> order.tower >> sep >> order.target;
    if (one >> sep) one >> order.strength;
    orders.push_back(order);
  }
  return orders;
}
