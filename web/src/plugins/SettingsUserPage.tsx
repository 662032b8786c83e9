// The user settings address with the plugins section under the page bar.
import { PageBar } from '../ui/PageBar';
import { PluginsSection } from './PluginsSection';

export default function SettingsUserPage() {
  return (
    <div className="settings-page">
      <PageBar path="config/user" />
      <PluginsSection />
    </div>
  );
}
