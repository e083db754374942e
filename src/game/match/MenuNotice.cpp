/*
 * Turns the network layer's reason codes into sentences for the player and hands over the notice
 * kept for the menu. The connect and drop texts both ask KickCause first and wrap its clause in
 * their own sentence, then use a switch for the remaining reasons. An empty result from either
 * means there is nothing to tell, and MainMenu checks for it.
 */
#include "game/match/MenuNotice.h"

namespace gb::game {

std::string MenuNotice::Take() {
  std::string out;
  // Swapping with the empty local string returns the text and clears the member in one step, so a
  // second Take gives an empty string.
  out.swap(text);
  return out;
}

namespace {
// Why the service removed us, in the player's words; null for causes that are not a kick.
const char* KickCause(DisconnectReason reason) {
  // Each cause is a clause without capital or full stop, because the callers put it after a colon
  // and add the stop themselves.
  switch (reason) {
    case DisconnectReason::Flood:
      return "this game sent too many messages";
    case DisconnectReason::ProtocolError:
      return "this game sent something the service did not understand";
    case DisconnectReason::IdleTimeout:
      return "nothing was heard from this game for too long";
    case DisconnectReason::HandshakeTimeout:
      return "this game did not finish signing in";
    case DisconnectReason::Backlog:
      return "the connection could not keep up with the game";
    // Null sends the callers on to their own switch, so a new kick reason without a case above
    // ends in their texts.
    default:
      return nullptr;
  }
}
}  // namespace

std::string ConnectFailedMessage(DisconnectReason reason, const std::string& address) {
  if (const char* cause = KickCause(reason))
    return "The game at " + address + " turned us away: " + cause + ".";
  switch (reason) {
    case DisconnectReason::ProtocolMismatch:
      return "The game at " + address +
             " is another version of Gravbox. Both players need the same version.";
    case DisconnectReason::TooManyConnections:
      return "The game at " + address + " refused: too many connections from this computer.";
    case DisconnectReason::ServerShutdown:
      return "The game at " + address + " is shutting down.";
    // The empty text makes MainMenu close its status panel instead of showing a message.
    case DisconnectReason::ClientLeft:
      return "";
    // Shares the default text, so None also reads as no answer here.
    case DisconnectReason::ConnectFailed:
    default:
      return "Nothing answered at " + address +
             ". Check the address, and that the host's game is running.";
  }
}

std::string DroppedMessage(DisconnectReason reason) {
  if (const char* cause = KickCause(reason))
    return std::string("The game service removed you: ") + cause + ".";
  switch (reason) {
    // On an empty text MainMenu leaves the current page and status as they are.
    case DisconnectReason::ClientLeft:
    case DisconnectReason::None:
      return "";
    case DisconnectReason::ServerShutdown:
      return "The host quit the game, so the match ended.";
    case DisconnectReason::ProtocolMismatch:
      return "The host runs another version of Gravbox.";
    default:
      return "The connection to the game was lost.";
  }
}

std::string JoinFailedMessage(FailReason reason, const std::string& room, bool creating) {
  const std::string quoted = "\"" + room + "\"";
  switch (reason) {
    case FailReason::Full:
      return "The room " + quoted + " is full.";
    case FailReason::NotFound:
      return "The room " + quoted + " is gone.";
    case FailReason::Closed:
      return "The room " + quoted + " takes no new players.";
    case FailReason::NameTaken:
      return "A room named " + quoted + " exists already: choose another name.";
    case FailReason::InvalidName:
      return "That room name cannot be used: it is empty or too long.";
    case FailReason::TooManyRooms:
      return "The game service has as many rooms as it can hold. Join one instead.";
    case FailReason::NotInLobby:
      return "Not connected to the game service: go back and connect again.";
    // The creating flag matters only here: true gives a sentence without the room name, false with
    // room Box gives: Could not join "Box".
    default:
      return std::string(creating ? "The room could not be created" : "Could not join ") +
             (creating ? "." : quoted + ".");
  }
}

}  // namespace gb::game
