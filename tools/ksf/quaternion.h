// Rotations as unit quaternions (x, y, z, w) for the cameras ksf export writes.
#pragma once

// The rotation of a glTF camera (looking down its -z, up its +y) at eye looking at target, in
// y-up coordinates with the world's up +y, written to q. Of the two quaternions of that rotation
// it picks the one nearer to q's previous value, so that interpolating between successive samples
// takes the short way. q keeps its previous value when the line of sight is empty or vertical.
void lookAtRotation(const float eye[3], const float target[3], float q[4]);
